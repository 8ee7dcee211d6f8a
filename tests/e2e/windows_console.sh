#!/usr/bin/env bash
# The Windows build on a console, under the emulator (Wine) in a pseudo-terminal made by
# script(1), which Wine takes for a console and shows in UTF-8. On a Western system
# (ANSI code page 1252, console code page 437) and on a Japanese one after chcp 65001
# (ANSI code page 932), a name is shown as typed, not as the console's code page reads
# its bytes; a name typed in characters the ANSI code page can not hold is refused, and
# shown as typed; and a posting named CONOUT$ (the console itself) gets no ish file, so
# its lines stay in the new log instead of going to the screen, as a header that names
# no file keeps them, without failing the run.
#
#   windows_console.sh BINARY
# Exits 77 (skipped) when no pseudo-terminal or no en_US or ja_JP locale can be had here.
set -u
binary=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-console.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v script >/dev/null || { echo "no script(1) here: skipped"; exit 77; }
source "$(dirname "$0")/private_locales.sh"
make_locales "$work/locale" en_US ja_JP
environment=(LOCPATH="$work/locale" LC_ALL=en_US.UTF-8 PATH=/usr/bin:/bin)
add_wine_variables environment
failed=0
# Runs the binary on a console with the given arguments (or, after "cmd", cmd.exe with
# them); what the terminal showed goes to $work/screen without its control sequences and
# blanks (Wine moves the cursor for those), and the exit status to $work/status.
run_on_console() {
  local line program=$binary
  if [ "$1" = cmd ]; then program=cmd; shift; fi
  line=$(printf '%q ' env -i "${environment[@]}" ${PELTRAK_EMULATOR:-} "$program" "$@")
  timeout 120 script -qec "$line; echo \$? > $work/status" /dev/null < /dev/null > "$work/tty" ||
    { echo "no pseudo-terminal here: skipped"; exit 77; }
  sed -e 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\x1b\][^\x07]*\x07//g' "$work/tty" | tr -d ' \r' \
    > "$work/screen"
}
# True when the screen shows the text $1 (without blanks), across the lines the terminal
# wrapped it on.
screen_shows() {
  tr -d '\n' < "$work/screen" | grep -qF -- "$1"
}
mkdir "$work/run" && cd "$work/run" || exit 1

# A name with é (0xE9 in code page 1252, Θ in code page 437).
printf 'prose\r\n' > Café.LOG
run_on_console Café.LOG OUT.TXT
grep -qF 'Targetfile:Café.LOG' "$work/screen" ||
  { echo "the console does not show Café.LOG:"; grep -a Target "$work/screen"; failed=1; }

# A name code page 1252 can not hold is refused, and the console shows it as typed.
rm -f ./*
printf 'prose\r\n' > MAIL.LOG
run_on_console MAIL.LOG Ńotes.TXT
screen_shows '[Ńotes.TXT]holdscharactersthatcodepage1252cannothold;renameit,orrunPeltrakwherethatcodepageisset' ||
  { echo "the console does not show the refusal of Ńotes.TXT:"; cat "$work/screen"; failed=1; }
[ "$(cat "$work/status")" = 2 ] || { echo "Ńotes.TXT: exit status $(cat "$work/status"), expected 2"; failed=1; }
[ -e OUT.TXT ] || [ -e Notes.TXT ] && { echo "Ńotes.TXT: a file was made"; failed=1; }

# A Shift-JIS name on a Japanese system whose console was switched to UTF-8.
rm -f ./*
printf 'prose\r\n' > 表.LOG
environment[1]=LC_ALL=ja_JP.UTF-8
run_on_console cmd /c "chcp 65001 >nul && $(winepath -w "$binary") 表.LOG OUT.TXT"
grep -qF 'Targetfile:表.LOG' "$work/screen" ||
  { echo "the console does not show 表.LOG:"; grep -a Target "$work/screen"; failed=1; }
environment[1]=LC_ALL=en_US.UTF-8

# A posting for the console's own name.
rm -f ./*
printf 'prose\r\n<<< CONOUT$.LZH for ish file [ 1 lines] >>>\r\n!!secret\r\n--- end (1/1)\r\n' \
  > MAIL.LOG
run_on_console MAIL.LOG
grep -qF '!!secret' MAIL.LOG || { echo "the posting is in no file:"; ls -l; failed=1; }
grep -qF '!!secret' "$work/screen" && { echo "the posting went to the screen"; failed=1; }
screen_shows 'Warning:[CONOUT$.ish]isnopossiblefilenamehere(itnamesadevice);itslinesstayintheremainder' ||
  { echo "no warning for CONOUT\$.ish:"; cat "$work/screen"; failed=1; }
[ "$(cat "$work/status")" = 0 ] || { echo "exit status $(cat "$work/status"), expected 0"; failed=1; }
[ "$failed" = 0 ] && echo "console: ok"
exit "$failed"
