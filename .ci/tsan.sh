#!/usr/bin/env bash
# CI: builds Peltrak and its tests with ThreadSanitizer in a build folder of its own and
# runs the whole test suite (unit and end-to-end) under it: the pass and the writers that
# make and write its outputs must share nothing unordered.
#
#   .ci/tsan.sh     (CXX=clang++ .ci/tsan.sh builds with clang instead of g++)
#
# A report ends the process that made it with a failure: the unit tests by halt_on_error,
# the end-to-end runs, which start the binary in a clean environment, by ThreadSanitizer's
# own default of exit status 66 after a report, which no scenario expects (and the report
# on standard error differs from the scenario's).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/build_checked.sh
build=build-tsan
build_checked "$build" PELTRAK_TSAN

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
