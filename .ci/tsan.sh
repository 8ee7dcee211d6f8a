#!/usr/bin/env bash
# CI: builds Peltrak and its tests with ThreadSanitizer in a build folder of its own and
# runs the whole test suite (unit and end-to-end) under it: the pass and the thread that
# writes its outputs must share nothing unordered.
#
#   .ci/tsan.sh     (CXX=clang++ .ci/tsan.sh builds with clang instead of g++)
#
# A report ends the process that made it with a failure: the unit tests by halt_on_error,
# the end-to-end runs, which start the binary in a clean environment, by ThreadSanitizer's
# own default of exit status 66 after a report, which no scenario expects (and the report
# on standard error differs from the scenario's).
set -euo pipefail
cd "$(dirname "$0")/.."

# g++ by default: .ci/run installs it, and its ThreadSanitizer runtime comes with it.
if [ -z "${CXX:-}" ]; then
  if command -v g++ >/dev/null 2>&1; then CXX=g++; else CXX=clang++; fi
fi
build=build-tsan
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

cmake -S . -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=Debug -DPELTRAK_TSAN=ON
cmake --build "$build" -j

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
