# Entry points for people and CI. CMake does the real work; these targets only
# make sure the Debian packages are present and the build tree is configured.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps configure build run test bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	exec $(BUILD_DIR)/engine/engine $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Benchmarks are left out of the default build so tests stay quick to build.
bench: configure
	cmake --build $(BUILD_DIR) --target benches -j $(JOBS)
	@set -e; for bench in $(BUILD_DIR)/bench/bench_*; do \
		if [ -x "$$bench" ]; then echo "== $$bench"; "$$bench"; fi; \
	done

clean:
	rm -rf $(BUILD_DIR)
