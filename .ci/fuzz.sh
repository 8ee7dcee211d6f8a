#!/usr/bin/env bash
# CI: fuzzes the extraction pass for 60 seconds (clang, libFuzzer, ASan and UBSan), with a
# pool of writers and inline, at two read sizes; fails on a crash, a sanitizer report, a
# line the pass did not conserve, an output that depends on the writers or the read size,
# or a name opened that leaves the current directory.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/fuzz/run_fuzz.sh 60
