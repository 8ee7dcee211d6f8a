#!/usr/bin/env bash
# The decoder step of the Windows build under the emulator (Wine): ISH.COM in the
# current directory is found, and "ish *.i*" is run through the interpreter that
# COMSPEC names (Wine's cmd.exe, which Wine sets whatever the Unix environment says),
# after every file has its final name. The stand-in decoder records its arguments.
#
#   windows_decoder.sh BINARY FAKE_DECODER EXAMPLE_LOG
set -u
binary=$1
fake=$2
example=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-decoder.XXXXXX")
trap 'rm -rf "$work"' EXIT
environment=(LC_ALL=C PATH=/usr/bin:/bin)
while IFS= read -r var; do environment+=("$var=${!var}"); done < <(compgen -e | grep '^WINE')
failed=0
# Expects file $1 to hold exactly the lines that follow.
expect_lines() {
  local file=$1
  shift
  if ! diff <(printf '%s\n' "$@") <(tr -d '\r' < "$file" 2>/dev/null); then
    echo "$file differs (expected, then actual)"
    failed=1
  fi
}

mkdir "$work/run" && cd "$work/run" || exit 1
cp "$example" SAMPLE.LOG
cp "$fake" ISH.COM
env -i "${environment[@]}" ${PELTRAK_EMULATOR:-} "$binary" SAMPLE.LOG /i > "$work/console"
# The report, then the line feed written just before the decoder starts.
report=$' I divided 3 ish_file from target file. \n\n'
if [ "$(tail -c ${#report} "$work/console"; echo .)" != "$report." ]; then
  echo "console does not end in the report and a line feed:"
  od -c "$work/console" | tail -4
  failed=1
fi
expect_lines DECODER.RAN '*.i*' -- BIGARC.i01 BIGARC.i02 ISH.COM SAMPLE.LOG SAMPLE.ORG TEST.ish

[ "$failed" = 0 ] && echo "decoder step: ok"
exit "$failed"
