# Entry points for building, testing and trying the components.
BUILD ?= build

.PHONY: all deps build test demo sandbox clean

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

clean:
	rm -rf $(BUILD)
