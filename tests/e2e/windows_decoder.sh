#!/usr/bin/env bash
# The decoder step of the Windows build under the emulator (Wine): "ish" is looked for
# as cmd.exe looks for it (the current directory, then PATH, each with the extensions
# of PATHEXT in order), and "ish *.i*" is run through the interpreter that COMSPEC
# names (Wine's cmd.exe, which Wine sets whatever the Unix environment says), after
# every file has its final name. The stand-in decoder records its arguments; a batch
# file records that it ran. Wine takes PATH entries from WINEPATH and PATHEXT from its
# registry, so a changed PATHEXT is set by a cmd.exe that then starts the binary; a PATH
# with quotes, or a COMSPEC that names no program, by a batch file that then starts it
# (a quote in the command line of cmd /c would reach it escaped).
#
#   windows_decoder.sh BINARY FAKE_DECODER EXAMPLE_LOG
set -u
binary=$1
fake=$2
example=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-decoder.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/private_locales.sh"
environment=(LC_ALL=C PATH=/usr/bin:/bin)
add_wine_variables environment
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
# Expects the console to end in the bytes $1 (printf escapes).
expect_console_end() {
  printf "$1" > "$work/end"
  if ! cmp -s <(tail -c "$(stat -c %s "$work/end")" "$work/console") "$work/end"; then
    echo "$2: console does not end as expected:"
    od -c "$work/console" | tail -4
    failed=1
  fi
}
# A fresh run directory holding SAMPLE.LOG and the files given (NAME=SOURCE).
fresh_run() {
  rm -rf "$work/run" "$work/bin" && mkdir "$work/run" "$work/bin" && cd "$work/run" || exit 1
  cp "$example" SAMPLE.LOG
  local pair
  for pair in "$@"; do cp "${pair#*=}" "${pair%%=*}"; done
}
# Runs the binary with `/i` here; WINEPATH is $1 (may be empty), PATHEXT $2 (empty: Wine's).
run_with() {
  local winepath=$1 pathext=$2
  shift 2
  if [ -z "$pathext" ]; then
    env -i "${environment[@]}" WINEPATH="$winepath" ${PELTRAK_EMULATOR:-} "$binary" SAMPLE.LOG /i \
      > "$work/console"
  else
    env -i "${environment[@]}" WINEPATH="$winepath" ${PELTRAK_EMULATOR:-} cmd /c \
      "set PATHEXT=$pathext&& $(winepath -w "$binary") SAMPLE.LOG /i" > "$work/console"
  fi
}
batch=$work/ish.bat
printf '@echo batch %%*> BATCH.RAN\r\n' > "$batch"
report=' I divided 3 ish_file from target file. \r\n'

# ISH.COM in the current directory: the report, then the line end written just before the
# decoder starts, both as CR LF.
fresh_run ISH.COM="$fake"
run_with "" ""
expect_console_end "$report\r\n" "ISH.COM here"
expect_lines DECODER.RAN '*.i*' -- BIGARC.i01 BIGARC.i02 ISH.COM SAMPLE.LOG SAMPLE.ORG TEST.ish

# Only ish.exe here, or only ish.bat along PATH: cmd.exe runs either, so the check finds it.
fresh_run ish.exe="$fake"
run_with "" ""
expect_console_end "$report\r\n" "ish.exe here"
expect_lines DECODER.RAN '*.i*' -- BIGARC.i01 BIGARC.i02 SAMPLE.LOG SAMPLE.ORG TEST.ish ish.exe
fresh_run
cp "$batch" "$work/bin/ISH.BAT"
run_with "$(winepath -w "$work/bin")" ""
expect_console_end "$report\r\n" "ish.bat along PATH"
expect_lines BATCH.RAN 'batch *.i*'

# ISH.COM here, but PATHEXT without .COM: cmd.exe would not run it, and the check says so.
fresh_run ISH.COM="$fake"
run_with "" ".BAT;.EXE"
expect_console_end "$report\r\n Not found ISH.COM ....\r\n" "PATHEXT without .COM"
[ -e DECODER.RAN ] && { echo "PATHEXT without .COM: the decoder ran"; failed=1; }

# ish.bat here before ISH.COM along PATH, and PATHEXT's order within one directory.
fresh_run ish.bat="$batch"
cp "$fake" "$work/bin/ISH.COM"
run_with "$(winepath -w "$work/bin")" ""
expect_lines BATCH.RAN 'batch *.i*'
fresh_run ISH.COM="$fake" ISH.BAT="$batch"
run_with "" ".BAT;.COM"
expect_lines BATCH.RAN 'batch *.i*'
[ -e DECODER.RAN ] && { echo "PATHEXT .BAT;.COM: ISH.COM ran"; failed=1; }

# Runs the binary with `SAMPLE.LOG /i` from a batch file whose first lines are those given;
# standard error goes to $work/stderr, the exit status to $work/status.
run_from_batch() {
  printf '@%s\r\n' "$@" "$(winepath -w "$binary") SAMPLE.LOG /i" > "$work/run.bat"
  env -i "${environment[@]}" ${PELTRAK_EMULATOR:-} cmd /c "$(winepath -w "$work/run.bat")" \
    > "$work/console" 2> "$work/stderr"
  echo $? > "$work/status"
}

# PATH entries as cmd.exe reads them: in quotes, with a blank or a ';' inside, and ending
# in a backslash.
for folder in "ish bin" "ish;bin"; do
  fresh_run
  mkdir "$work/$folder"
  cp "$batch" "$work/$folder/ISH.BAT"
  run_from_batch "set PATH=\"$(winepath -w "$work/$folder")\\\";%PATH%"
  expect_console_end "$report\r\n" "ISH.BAT in a quoted PATH entry \"$folder\\\""
  expect_lines BATCH.RAN 'batch *.i*'
  rm -rf "${work:?}/$folder"
done

# COMSPEC names no program and there is no command.com: cmd.exe from the system folder runs
# the decoder, and standard error says so.
fresh_run ISH.BAT="$batch"
run_from_batch 'set COMSPEC=C:\no\such\interpreter.exe'
expect_lines BATCH.RAN 'batch *.i*'
grep -qxF 'peltrak: command.com can not be started; using cmd.exe' <(tr -d '\r' < "$work/stderr") ||
  { echo "no COMSPEC: standard error does not say cmd.exe is used:"; cat "$work/stderr"; failed=1; }
[ "$(cat "$work/status")" = 0 ] || { echo "no COMSPEC: exit status $(cat "$work/status")"; failed=1; }

[ "$failed" = 0 ] && echo "decoder step: ok"
exit "$failed"
