#!/usr/bin/env bash
# CI: fuzzes the extraction pass for 60 seconds (clang, libFuzzer, ASan and UBSan);
# fails on a crash, a sanitizer report or a line the pass did not conserve.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/fuzz/run_fuzz.sh 60
