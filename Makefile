# Varnolt: `make run` starts the program, `make test` runs every test, `make bench` the benchmarks.
# Each target installs the packages it needs first, configures once into build/ and builds.
# `make fuzz` runs every libFuzzer entry point (or those of FUZZ_TARGETS) for FUZZ_SECONDS each
# (clang, sanitizers, build-fuzz/).

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-19

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The corpus of real projects that the corpus tests and most benchmarks read: VARNOLT_CORPUS when
# it is set (even empty, which leaves the corpus out), else ../shared/corpus when that folder is
# there, as on CI. Without it the corpus tests are skipped, by name, and `make bench` fails.
ifeq ($(origin VARNOLT_CORPUS),undefined)
  ifneq ($(wildcard $(CURDIR)/../shared/corpus/.),)
    export VARNOLT_CORPUS := $(realpath $(CURDIR)/../shared/corpus)
  endif
endif

.PHONY: all packages configure build run test bench fuzz clean

all: build

packages:
	@./scripts/install-packages

$(BUILD_DIR)/build.ninja:
	@launcher=""; if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi; \
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $$launcher

configure: packages $(BUILD_DIR)/build.ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/varnolt

# The main suite runs offscreen; the X11 subset under xvfb-run; keyring tests inside a D-Bus
# session with an unlocked keyring. The skipped tests, each with its reason, and the line
# "N passed, N failed, N skipped" close the output. One test: make test CTEST_ARGS="-R NAME".
test: build
	@./scripts/run-tests $(BUILD_DIR) $(JOBS) $(CTEST_ARGS)

# Every benchmark; one that cannot run fails the target with its reason.
bench: build
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@./scripts/run-benchmarks $(BUILD_DIR)

# Address and undefined-behaviour sanitizers and libFuzzer's coverage on every target; the
# entry points link libFuzzer's main. Not part of `make test`.
fuzz:
	@./scripts/install-packages fuzz
	@test -f $(FUZZ_DIR)/build.ninja || cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DVARNOLT_BUILD_TESTS=OFF -DVARNOLT_BUILD_BENCH=OFF -DVARNOLT_BUILD_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-deprecated-declarations" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  $$(command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	@cmake --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)
	@./fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
