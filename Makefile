# The only entry points a person needs: make run, make test, make bench.
BUILD_DIR ?= build/release
JOBS ?= $(shell nproc)
# The unit tests wait on the disk, on their loopback peers and on time-outs far more than they
# compute (on two cores, two at a time keep the cores less than half busy): twice as many run at
# once as there are build jobs.
TEST_JOBS ?= $(shell expr 2 \* $(JOBS))
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test bench fuzz build program setup configure unit browser clean

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone: a person who only wants to run Corbalt waits for no test build.
program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corbalt

run: program
	@$(BUILD_DIR)/corbalt

unit: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

browser: build
	@CORBALT_BINARY=$(abspath $(BUILD_DIR))/corbalt node --test --test-concurrency=1 tests/browser/

test: unit browser

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@bash bench/run $(abspath $(BUILD_DIR))
	@bash bench/startup.sh $(abspath $(BUILD_DIR))

# Fuzz the file readers for FUZZ_SECONDS each (clang with sanitizers, a build of its own).
fuzz: setup
	@bash scripts/setup --fuzz
	@bash tests/formats/fuzz/run $(or $(FUZZ_SECONDS),60)

clean:
	@rm -rf build
