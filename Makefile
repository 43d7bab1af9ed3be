# Entry points for people and CI. CMake does the real work; these targets only
# make sure the Debian packages are present and the build tree is configured.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
ARGS       ?=

.PHONY: all deps configure build run test test-sanitize bench clean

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

# The whole tree and its tests under AddressSanitizer and UndefinedBehavior-
# Sanitizer, in a build folder of its own. The programs carry their default
# options and the suppression files (cmake/sanitizers/).
SANITIZE_BUILD_DIR ?= build-sanitize

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORVANE_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j $(JOBS)

# Benchmarks are left out of the default build so tests stay quick to build.
bench: configure
	cmake --build $(BUILD_DIR) --target benches -j $(JOBS)
	@set -e; for bench in $(BUILD_DIR)/bench/bench_*; do \
		if [ -x "$$bench" ]; then echo "== $$bench"; "$$bench"; fi; \
	done

clean:
	rm -rf $(BUILD_DIR)
