#!/usr/bin/env bash
# Builds the fuzz target of the pass with clang and runs it for SECONDS seconds.
#
#   tests/fuzz/run_fuzz.sh SECONDS [libFuzzer options...]
#
# The corpus starts from the fixture logs (every file under tests/fixtures/*/before/),
# the sample log, the crafted seeds and the kept regressions of tests/fuzz/, and grows
# in build-fuzz/corpus/ from run to run. An input that breaks the pass or its
# conservation is written to build-fuzz/artifacts/ and the script fails: keep it in
# tests/fuzz/regressions/ once it is fixed.
set -euo pipefail
seconds=${1:?usage: run_fuzz.sh SECONDS [libFuzzer options...]}
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
cxx=${FUZZ_CXX:-clang++}

# On Debian, install clang and its libFuzzer and sanitizer runtimes when they are missing.
if command -v dpkg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  need=()
  command -v "$cxx" >/dev/null 2>&1 || need+=(clang)
  command -v cmake >/dev/null 2>&1 || need+=(cmake)
  if [ "${#need[@]}" -gt 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
  fi
  runtime=libclang-rt-$("$cxx" -dumpversion | cut -d. -f1)-dev
  if ! dpkg -s "$runtime" >/dev/null 2>&1; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$runtime"
  fi
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTRAK_TESTS=OFF -DPELTRAK_FUZZ=ON >/dev/null
cmake --build "$build" --target pass_fuzzer -j"$(nproc)"

corpus=$build/corpus
seeds=$build/seeds
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
rm -rf "$seeds"
mkdir -p "$seeds"
n=0
shopt -s nullglob
for file in "$root"/tests/fixtures/*/before/* "$root"/examples/* \
            "$root"/tests/fuzz/seeds/* "$root"/tests/fuzz/regressions/*; do
  [ -f "$file" ] || continue
  n=$((n + 1))
  cp "$file" "$seeds/$n-$(basename "$file")"
done
echo "fuzzing the pass for $seconds s from $n seed files"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
"$build/tests/fuzz/pass_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -dict="$root/tests/fuzz/pass.dict" -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds"
