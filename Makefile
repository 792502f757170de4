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

test: build
	meson test -C $(BUILD) --print-errorlogs --num-processes 2; \
	status=$$?; scripts/test-summary $(BUILD); exit $$status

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
	rm -rf $(BUILD)
