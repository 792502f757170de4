# Entry points for building, testing and trying the components.
BUILD ?= build
# 32-bit ARM (armhf), the BMC's kind of processor: cross-built, tests run
# under qemu-arm-static.
BUILD_ARMHF ?= build-armhf

.PHONY: all deps build test test-armhf demo sandbox fuzz clean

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

# Fuzz targets, built with clang in a directory of their own; each runs for
# FUZZ_SECONDS seconds and the first finding fails.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	@scripts/install-deps --fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ARMHF)
