# Entry points for building, testing and trying the components.
BUILD ?= build
# 32-bit ARM (armhf), the BMC's kind of processor: cross-built, tests run
# under qemu-arm-static.
BUILD_ARMHF ?= build-armhf
# The same sources built with AddressSanitizer and UndefinedBehaviorSanitizer;
# every finding aborts its test. UBSan's vptr check is left out: it needs a
# free descriptor of its own, so it reports falsely in the tests that use up
# a process's descriptors.
ASAN_BUILD ?= build-asan
# Fuzz targets, built with clang in a directory of their own. `make fuzz` runs
# each until its goal of inputs (10 million for a decoder, 1 million for a
# handler step) and fails when one is not met within FUZZ_SECONDS; within
# make test each runs for FUZZ_TEST_SECONDS. The first finding fails.
FUZZ_BUILD ?= build-fuzz
# What `make demo` runs: the deliverables and the stand-ins only, built
# without any test library.
DEMO_BUILD ?= build-demo
DEMO_TARGETS = wifi-manager/kelvo_bmc_wifi_manager oem-ipmi/libzorskoemcmds.so.0 \
	platform/ipmid/standin-ipmid platform/kcsbridge/standin-kcsbridge \
	platform/services/standin-services
FUZZ_SECONDS ?= 900
FUZZ_TEST_SECONDS ?= 5

.PHONY: all deps build test test-armhf bench demo sandbox fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	meson setup $(BUILD)

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD)

$(ASAN_BUILD)/build.ninja: | deps
	meson setup $(ASAN_BUILD) -Db_sanitize=address,undefined -Db_lundef=false \
		-Dcpp_args="['-fno-sanitize-recover=all', '-fno-sanitize=vptr']"

# Every suite, natively and again under the sanitizers; each fuzz target briefly; the unit
# suites and the sandbox-armhf subset on armhf. The last line sums all five runs.
test: build $(ASAN_BUILD)/build.ninja
	@scripts/install-deps --fuzz
	meson test -C $(BUILD) --print-errorlogs --num-processes 2; status=$$?; \
	rm -f $(ASAN_BUILD)/meson-logs/testlog.json; \
	ninja -C $(ASAN_BUILD) && \
	meson test -C $(ASAN_BUILD) --print-errorlogs --num-processes 2 || status=1; \
	FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) fuzz/run $(FUZZ_BUILD) || status=1; \
	$(MAKE) --no-print-directory test-armhf || status=1; \
	scripts/test-summary $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BUILD_ARMHF) \
	    $(ARMHF_SANDBOX_LOG) || status=1; \
	exit $$status

$(BUILD_ARMHF)/build.ninja: | deps
	meson setup --cross-file cross/armhf.ini $(BUILD_ARMHF)

# Both deliverables and the unit suites, built for armhf and run there; then
# the sandbox tests of suite sandbox-armhf, native, driving the armhf Wi-Fi
# manager, provider and stand-in IPMI daemon under qemu-arm-static beside the
# native stand-in services (SANDBOX_ARMHF_BUILD, see sandbox/run). Their log
# is $(ARMHF_SANDBOX_LOG).
ARMHF_SANDBOX_LOG = $(BUILD)/meson-logs/armhf-sandbox.json
test-armhf: build $(BUILD_ARMHF)/build.ninja
	rm -f $(BUILD_ARMHF)/meson-logs/testlog.json $(ARMHF_SANDBOX_LOG)
	ninja -C $(BUILD_ARMHF) wifi-manager/kelvo_bmc_wifi_manager \
	    oem-ipmi/libzorskoemcmds.so.0 platform/ipmid/standin-ipmid
	TESTS_UNDER_QEMU_USER=1 meson test -C $(BUILD_ARMHF) --print-errorlogs \
	    --num-processes 2 --suite unit; status=$$?; \
	SANDBOX_ARMHF_BUILD=$(abspath $(BUILD_ARMHF)) meson test -C $(BUILD) \
	    --logbase armhf-sandbox --print-errorlogs --num-processes 2 \
	    --suite sandbox-armhf || status=1; \
	exit $$status

# Every benchmark of the native build, and the deliverables' stripped sizes
# built for armhf, then one table of each figure against its reference from
# the same run (scripts/bench-summary). Not part of make test.
bench: build $(BUILD_ARMHF)/build.ninja
	ninja -C $(BUILD_ARMHF) wifi-manager/kelvo_bmc_wifi_manager \
	    oem-ipmi/libzorskoemcmds.so.0 bench/wifi/bare_wifi_service
	rm -f $(BUILD)/meson-logs/testlog.json $(BUILD_ARMHF)/meson-logs/testlog.json
	meson test -C $(BUILD) --benchmark --print-errorlogs; \
	meson test -C $(BUILD_ARMHF) --no-rebuild --benchmark deliverable_sizes; \
	scripts/bench-summary $(BUILD) $(BUILD_ARMHF)

# A host's boot told through the sandbox: what it shows first, then only
# what the sandbox needs is installed and built. Fails when any step's
# check does not hold.
demo:
	@tools/demo --intro
	@scripts/install-deps --demo
	@test -f $(DEMO_BUILD)/build.ninja || { rm -rf $(DEMO_BUILD) && \
	    meson setup $(DEMO_BUILD) -Dtests=disabled -Dsandbox=true >/dev/null || \
	    { echo "meson setup failed: see $(DEMO_BUILD)/meson-logs/meson-log.txt"; exit 1; }; }
	ninja -C $(DEMO_BUILD) $(DEMO_TARGETS)
	sandbox/run --build $(DEMO_BUILD) -- tools/demo

# An interactive shell in the sandbox, on make test's build tree; after
# make demo alone (build-demo/ set up, build/ not), on the demo's, with only
# its programs brought up to date.
sandbox:
	@if [ ! -f $(BUILD)/build.ninja ] && [ -f $(DEMO_BUILD)/build.ninja ]; then \
	    ninja -C $(DEMO_BUILD) $(DEMO_TARGETS) && sandbox/run --build $(DEMO_BUILD); \
	else \
	    $(MAKE) --no-print-directory build && sandbox/run --build $(BUILD); \
	fi

fuzz:
	@scripts/install-deps --fuzz
	FUZZ_TO_GOAL=1 FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ARMHF) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEMO_BUILD)
