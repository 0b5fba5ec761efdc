#!/usr/bin/env bash
# Runs every test of a configured build: the CTest suites (unit and
# end-to-end), then the browser tests when they exist.
set -euo pipefail
build=${1:-build/test}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
if [[ -f tests/browser/package.json ]]; then
  bash tests/browser/run.sh "$build"
fi
