# Entry points for building, testing and trying the components.
BUILD ?= build

.PHONY: all deps build test demo sandbox fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	meson setup $(BUILD)

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD)

# `make test` runs the suites twice, the second time built with
# AddressSanitizer and UndefinedBehaviorSanitizer (every finding aborts its
# test), then each fuzz target for FUZZ_TEST_SECONDS seconds. Its last line
# sums all three.
ASAN_BUILD ?= build-asan
FUZZ_TEST_SECONDS ?= 5

$(ASAN_BUILD)/build.ninja: | deps
	meson setup $(ASAN_BUILD) -Db_sanitize=address,undefined -Db_lundef=false \
		-Dcpp_args=-fno-sanitize-recover=all

test: build $(ASAN_BUILD)/build.ninja
	@scripts/install-deps --fuzz
	meson test -C $(BUILD) --print-errorlogs --num-processes 2; status=$$?; \
	rm -f $(ASAN_BUILD)/meson-logs/testlog.json; \
	ninja -C $(ASAN_BUILD) && \
	meson test -C $(ASAN_BUILD) --print-errorlogs --num-processes 2 || status=1; \
	FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) fuzz/run $(FUZZ_BUILD) || status=1; \
	scripts/test-summary $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) || status=1; \
	exit $$status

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
