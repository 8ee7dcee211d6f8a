#!/usr/bin/env bash
# Runs one end-to-end scenario: the built binary in a fresh temporary directory.
#
#   run_scenario.sh BINARY SCENARIO_DIR
#
# A scenario folder holds:
#   args      the arguments, one a line (absent or empty: no arguments)
#   before/   files to lay into the directory first (optional)
#   setup.sh  commands run in the directory before the binary (optional)
#   env       NAME=VALUE lines added to a clean environment; @DIR@ stands for the directory
#   console   the expected bytes on standard output
#   stderr    the expected bytes on standard error (required; empty when nothing is expected)
#   stderr-wine  the exact expected standard error under Wine, where it differs more than
#             by its line ends: when the decoder step's interpreter, Wine's cmd.exe,
#             words its complaints its own way
#   status    the expected exit status
#   after/    every file the directory must hold afterwards, byte for byte
#   linux-only  present when the scenario cannot run on Windows (it says why); the
#             cross-compiled build leaves such a scenario out
# PELTRAK_EMULATOR, when set, is put in front of the binary (for a cross-built one);
# the emulator's own settings (WINE* variables) then pass into the clean environment,
# with Wine's debug output turned off. That binary is a Windows one, whose console text
# and standard error redirected to a file end their lines with CR LF, as MS-DOS text mode
# wrote them: the expected console and stderr are compared so (a stderr-wine holds the
# exact bytes). Lines only Wine writes (its "wine: " messages and its debug channels,
# "0024:err:..." and the like) are left out of standard error before it is compared; no
# line of Peltrak's own can look like them.
set -u
binary=$(realpath "$1")
scenario=$(cd "$2" && pwd) || { echo "no scenario folder: $2"; exit 1; }
name=$(basename "$scenario")
if [ ! -f "$scenario/stderr" ]; then
  echo "$name: no stderr file (an empty one when nothing is expected)"
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-e2e.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

[ -d "$scenario/before" ] && cp -a "$scenario/before/." "$work/"
if [ -f "$scenario/setup.sh" ]; then
  (cd "$work" && bash "$scenario/setup.sh") || { echo "$name: setup failed"; exit 1; }
fi

args=()
if [ -s "$scenario/args" ]; then
  mapfile -t args < "$scenario/args"
fi
environment=(LC_ALL=C PATH=/usr/bin:/bin)
if [ -n "${PELTRAK_EMULATOR:-}" ]; then
  while IFS= read -r var; do
    environment+=("$var=${!var}")
  done < <(compgen -e | grep '^WINE' | grep -vx WINEDEBUG)
  environment+=(WINEDEBUG=-all)
fi
if [ -f "$scenario/env" ]; then
  while IFS= read -r line; do
    environment+=("${line//@DIR@/$work}")
  done < "$scenario/env"
fi

(cd "$work" && env -i "${environment[@]}" ${PELTRAK_EMULATOR:-} "$binary" "${args[@]}" \
  > "$work.console" 2> "$work.stderr")
status=$?
failed=0
expected_status=$(cat "$scenario/status")
if [ "$status" != "$expected_status" ]; then
  echo "$name: exit status $status, expected $expected_status"
  failed=1
fi
expected_console=$scenario/console
if [ -n "${PELTRAK_EMULATOR:-}" ]; then
  expected_console=$work.expected
  perl -0777 -pe 's/\n/\r\n/g' "$scenario/console" > "$expected_console"
fi
if ! cmp -s "$work.console" "$expected_console"; then
  echo "$name: console differs (expected, then actual):"
  diff <(od -c "$expected_console") <(od -c "$work.console") | head -40
  failed=1
fi
wine_line='^(wine: |[0-9a-f]{4}:(err|fixme|warn|trace):)'
if [ -n "${PELTRAK_EMULATOR:-}" ] && grep -aqE "$wine_line" "$work.stderr"; then
  grep -avE "$wine_line" "$work.stderr" > "$work.stderr-own"
  mv "$work.stderr-own" "$work.stderr"
fi
expected_stderr=$scenario/stderr
stderr_file=stderr
if [ -n "${PELTRAK_EMULATOR:-}" ]; then
  expected_stderr=$work.expected-stderr
  if [ -f "$scenario/stderr-wine" ]; then
    stderr_file=stderr-wine
    cp "$scenario/stderr-wine" "$expected_stderr"
  else
    stderr_file="stderr with CR LF"
    perl -0777 -pe 's/\n/\r\n/g' "$scenario/stderr" > "$expected_stderr"
  fi
fi
if ! cmp -s "$work.stderr" "$expected_stderr"; then
  echo "$name: standard error differs from $stderr_file (expected, then actual):"
  diff <(od -c "$expected_stderr") <(od -c "$work.stderr") | head -40
  failed=1
fi
expected_files=$(cd "$scenario/after" 2>/dev/null && find . -type f | sort)
actual_files=$(cd "$work" && find . -type f | sort)
if [ "$expected_files" != "$actual_files" ]; then
  echo "$name: files differ (expected, then actual):"
  diff <(echo "$expected_files") <(echo "$actual_files")
  failed=1
fi
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if [ -f "$work/$file" ] && ! cmp -s "$scenario/after/$file" "$work/$file"; then
    echo "$name: $file differs (expected, then actual):"
    diff <(od -c "$scenario/after/$file") <(od -c "$work/$file") | head -20
    failed=1
  fi
done <<< "$expected_files"
rm -f "$work.console" "$work.stderr" "$work.expected" "$work.expected-stderr"
[ "$failed" = 0 ] && echo "$name: ok"
exit "$failed"
