# Front door. `make test` and `make demo` work on a fresh machine: they install
# missing Debian packages first (scripts/install-deps.sh).

JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: all deps test build-test release demo bench fuzz clean

all: release

deps:
	bash scripts/install-deps.sh

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer, with
# warnings as errors.
build-test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVLT_SANITIZE=ON -DVLT_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: build-test
	bash scripts/run-tests.sh $(TEST_BUILD)

release: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLT_BUILD_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

demo: release
	bash scripts/demo.sh $(RELEASE_BUILD)

bench:
	bash scripts/install-deps.sh bench
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVLT_BUILD_TESTS=OFF -DVLT_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

# Builds every libFuzzer target and runs each for FUZZ_SECONDS (two at a
# time); findings go to build/fuzz/crashes/ and fail the run (fuzz/README.md).
FUZZ_SECONDS ?= 60
fuzz:
	bash scripts/install-deps.sh fuzz
	CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLT_BUILD_TESTS=OFF -DVLT_BUILD_FUZZ=ON -DVLT_BUILD_DESKTOP=OFF
	cmake --build build/fuzz -j $(JOBS) --target vlt_fuzz
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
