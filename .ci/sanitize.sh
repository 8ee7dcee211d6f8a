#!/usr/bin/env bash
# CI: builds Peltrak and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own and runs the whole test suite (unit and end-to-end).
# Any sanitizer report ends the process that made it with a failure, so ctest fails.
#
#   .ci/sanitize.sh     (CXX=clang++ .ci/sanitize.sh builds with clang instead of g++)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/build_checked.sh
build=build-sanitize
build_checked "$build" PELTRAK_SANITIZE

# Reports are fatal and leaks count. The end-to-end runs start the binary in a clean
# environment, where the build's -fno-sanitize-recover and ASan's own defaults (stop at the
# first report, leak check at exit) make any report change the exit status, so they fail too.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
