# Entry points for building, testing and trying the components.
BUILD ?= build
# 32-bit ARM (armhf), the BMC's kind of processor: cross-built, tests run
# under qemu-arm-static.
BUILD_ARMHF ?= build-armhf

.PHONY: all deps build test test-armhf demo sandbox clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	meson setup $(BUILD)

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD)

# Every suite here, then the unit suites on armhf; one closing count.
test: build
	meson test -C $(BUILD) --print-errorlogs --num-processes 2; \
	status=$$?; \
	$(MAKE) --no-print-directory test-armhf || status=1; \
	scripts/test-summary $(BUILD) $(BUILD_ARMHF); exit $$status

$(BUILD_ARMHF)/build.ninja: | deps
	meson setup --cross-file cross/armhf.ini $(BUILD_ARMHF)

# Both deliverables and the unit suites, built for armhf and run there.
test-armhf: deps $(BUILD_ARMHF)/build.ninja
	rm -f $(BUILD_ARMHF)/meson-logs/testlog.json
	ninja -C $(BUILD_ARMHF) wifi-manager/kelvo_bmc_wifi_manager \
	    oem-ipmi/libzorskoemcmds.so.0
	meson test -C $(BUILD_ARMHF) --print-errorlogs --num-processes 2 \
	    --suite unit

demo: build
	sandbox/run --build $(BUILD) -- tools/demo

sandbox: build
	sandbox/run --build $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ARMHF)
