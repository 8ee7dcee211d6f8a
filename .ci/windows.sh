#!/usr/bin/env bash
# CI: the Windows build. Cross-compiles Peltrak with mingw-w64 and runs the whole test
# suite under Wine, in a Wine prefix of its own that is created once per run. The tests
# of code pages make their locales with localedef from the sources of `locales`, and the
# console test runs in a pseudo-terminal made by script(1), from `bsdutils`.
#
#   bash .ci/windows.sh            (from anywhere; builds in build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake g++-mingw-w64-x86-64-posix wine wine64 googletest locales bsdutils; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

# A private prefix; the first start of Wine fills it, which takes some seconds. A
# persistent wineserver then keeps each test's start of Wine short.
export WINEPREFIX="${PELTRAK_WINEPREFIX:-$(mktemp -d "${TMPDIR:-/tmp}/peltrak-wine.XXXXXX")}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on first start
stop_wine() { wineserver -k 2>/dev/null || true; [ -n "${PELTRAK_WINEPREFIX:-}" ] || rm -rf "$WINEPREFIX"; }
trap stop_wine EXIT
wineserver -p || true  # already running for a prefix given in PELTRAK_WINEPREFIX
wine cmd /c exit >/dev/null 2>&1

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-windows -j"$(nproc)"
# Wine now and then fails to start a test's process at all (it ends at once, printing
# nothing); a test that fails so is run once more, and one that fails twice fails the run.
ctest --test-dir build-windows --output-on-failure -j4 --repeat until-pass:2
