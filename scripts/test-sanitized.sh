#!/usr/bin/env bash
# The second test configuration: clang, warnings as errors, AddressSanitizer and
# UndefinedBehaviorSanitizer, built into build-asan/ and running the whole suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRENNICK_SANITIZE=address -DBRENNICK_WERROR=ON >/dev/null
cmake --build build-asan
cd build-asan
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --output-on-failure -j"$(nproc)" "$@"
