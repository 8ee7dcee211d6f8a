#!/usr/bin/env bash
# CI: the manual page is clean, the Debian package builds, installs with dpkg,
# runs on the sample log and shows its manual; then the package is removed again,
# so the machine is left as it was. Needs root (apt-get, dpkg). Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build="build-package"

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# Tools a fresh machine may lack: dpkg-shlibdeps (dpkg-dev) and file for the
# package's dependencies, man-db and groff-base for the manual.
need=()
for pkg in cmake g++ make dpkg-dev file man-db groff-base; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

# Installing and removing is only safe when no peltrak of someone else's is there.
if dpkg -s peltrak >/dev/null 2>&1; then
  fail "a peltrak package is installed already; remove it first (dpkg -r peltrak)"
fi
[ ! -e /usr/bin/peltrak ] || fail "/usr/bin/peltrak exists and belongs to no package"

# The manual page: groff prints nothing when it has no warning.
warnings=$(groff -man -ww -z doc/peltrak.1 2>&1)
[ -z "$warnings" ] || fail "groff warns about doc/peltrak.1:"$'\n'"$warnings"

# Build the package in a build folder of its own, without the tests.
rm -rf "$build"
cmake -S . -B "$build" -DPELTRAK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/peltrak_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "expected one package, found: $deb"

# Its metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = peltrak ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = 2.00 ] || fail "package version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "package section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "package has no maintainer"
[ -n "$(field Description)" ] || fail "package has no description"
[[ "$(field Depends)" == *libc6* ]] || fail "dependencies were not computed: '$(field Depends)'"

# Install it; whatever happens from here on, remove it again at the end.
scratch=$(mktemp -d)
installed=0
cleanup() {
  local status=$?
  if [ "$installed" -eq 1 ] && ! dpkg -r peltrak >/dev/null; then
    echo "package.sh: dpkg -r peltrak failed" >&2
    status=1
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
installed=1
# --path-include: slim machines may exclude manual pages and docs from dpkg; these must land.
dpkg -i --path-include='/usr/share/man/man1/peltrak.1*' \
  --path-include='/usr/share/doc/peltrak/*' "$deb"
[ -x /usr/bin/peltrak ] || fail "/usr/bin/peltrak was not installed"
grep -q 'License: Expat' /usr/share/doc/peltrak/copyright ||
  fail "/usr/share/doc/peltrak/copyright is missing or names no licence"
/usr/bin/peltrak --version | grep -q '^peltrak 2.00$' || fail "peltrak --version is wrong"

# The installed command on a scratch copy of the sample log.
cp examples/SAMPLE.LOG "$scratch/"
status=0
(cd "$scratch" && /usr/bin/peltrak SAMPLE.LOG >console.txt) || status=$?
cat "$scratch/console.txt"
[ "$status" -eq 0 ] || fail "the installed peltrak exited with status $status"
for made in TEST.ish BIGARC.i01 BIGARC.i02 SAMPLE.LOG; do
  [ -s "$scratch/$made" ] || fail "the installed peltrak did not make $made"
done
cmp -s "$repo/examples/SAMPLE.LOG" "$scratch/SAMPLE.ORG" || fail "SAMPLE.ORG is not the old log"

# The installed manual page, read by man itself.
page=
for candidate in /usr/share/man/man1/peltrak.1.gz /usr/share/man/man1/peltrak.1; do
  if [ -e "$candidate" ]; then page=$candidate && break; fi
done
[ -n "$page" ] || fail "no manual page in /usr/share/man/man1"
MANWIDTH=80 man -l "$page" >"$scratch/manual.txt" 2>"$scratch/manual.err" ||
  fail "man -l $page failed: $(cat "$scratch/manual.err")"
[ -s "$scratch/manual.txt" ] || fail "man -l $page printed nothing"
grep -q 'EXIT STATUS' "$scratch/manual.txt" || fail "the rendered manual lacks its EXIT STATUS"
[ "$(man -w peltrak)" = "$page" ] || fail "man -w peltrak does not find $page"

# Remove it again: nothing of it may stay behind.
installed=0
dpkg -r peltrak
[ ! -e /usr/bin/peltrak ] || fail "/usr/bin/peltrak is still there after dpkg -r"
[ ! -e "$page" ] || fail "$page is still there after dpkg -r"

echo "package.sh: $deb builds, installs, runs and shows its manual"
