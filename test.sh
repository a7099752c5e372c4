#!/usr/bin/env bash
# Builds the project twice (release, and debug with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both through CTest, one
# test per process (the release test programs also once whole each), then
# the threaded test programs once more under ThreadSanitizer; last it builds
# the fuzz targets with clang, runs each for a bounded time from its seeds
# and replays the inputs of tests/fuzz-regressions.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh || exit 1

jobs=$(nproc)
build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
}

status=0
build build/release -DCMAKE_BUILD_TYPE=Release || exit 1
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600 || status=1
# Each test program once more, whole: a test that needs state an earlier one left behind fails here.
scripts/run-test-programs.sh build/release "$jobs" || status=1

build build/asan -DCMAKE_BUILD_TYPE=Debug -DBRZ_SANITIZE=ON || exit 1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 || status=1

# The test programs with threads of their own, under ThreadSanitizer; among
# them the program itself on the demo set, packed and loose, for 30 frames.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRZ_TSAN=ON >/dev/null || exit 1
cmake --build build/tsan -j "$jobs" --target threaded_tests || exit 1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build/tsan -j "$jobs" -L '^threaded$' --output-on-failure --timeout 900 || status=1

# Fuzzing, a build of its own: only the fuzz targets and what they link.
# FUZZ_SECONDS is the stage's wall-clock budget, shared by the runs and the
# coverage replay of fuzz/readers.txt. A finding is left as
# build/fuzz/fuzz/findings/<target>-<kind>-<hash>.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRZ_FUZZ=ON >/dev/null || exit 1
cmake --build build/fuzz -j "$jobs" --target fuzz || exit 1
scripts/fuzz.sh build/fuzz "${FUZZ_SECONDS:-30}" || status=1
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure --timeout 300 || status=1
exit $status
