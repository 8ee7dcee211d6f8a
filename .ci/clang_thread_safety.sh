#!/usr/bin/env bash
# CI: builds Peltrak and its tests with clang, -Wthread-safety and -Werror, in a build folder
# of its own, and runs the whole test suite (unit and end-to-end) so built. The write pool
# states its locking in clang's thread-safety attributes (write_pool/thread_annotations.h): a
# member touched without its lock, or a function called without the lock it requires, stops
# the build, as does any other warning clang finds.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang
fi

build=build-clang
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
# CMakeLists.txt turns -Wthread-safety on for every clang build; here it is an error.
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=-Wthread-safety -Werror"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
