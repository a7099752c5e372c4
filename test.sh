#!/usr/bin/env bash
# Builds the project twice (release, and debug with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both through CTest.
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

build build/asan -DCMAKE_BUILD_TYPE=Debug -DBRZ_SANITIZE=ON || exit 1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 || status=1
exit $status
