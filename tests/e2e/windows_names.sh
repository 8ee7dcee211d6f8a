#!/usr/bin/env bash
# Names on Windows, under the emulator (Wine), which takes the ANSI code page from the
# locale: a typed name that the code page can not hold is refused, not swapped for a
# look-alike; the characters Windows forbids in a name from the log become '_' and a
# name no file can have (a device) keeps its posting in the remainder without failing
# the run, the dry run judging every name as the real run does; a lead byte before the
# '.' does not take the extension; and the new log and its backup are named as the
# folder holds the log, whatever case or short alias was typed. Names Windows takes for one
# file are one name, and a name longer than the file system stores keeps its posting in the
# remainder.
#
#   windows_names.sh BINARY EXAMPLE_LOG
# Exits 77 (skipped) when the locales cannot be made here.
set -u
binary=$1
example=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-names.XXXXXX")
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/private_locales.sh"
make_locales "$work/locale" en_US ja_JP
wine_environment=()
add_wine_variables wine_environment
failed=0
# Runs the binary in locale $1 with the remaining arguments: standard output to
# $work/console, standard error to $work/stderr (both without CR), the status to $work/status.
run_in() {
  local locale=$1
  shift
  env -i LOCPATH="$work/locale" LC_ALL="$locale.UTF-8" PATH=/usr/bin:/bin "${wine_environment[@]}" \
    ${PELTRAK_EMULATOR:-} "$binary" "$@" > "$work/console.raw" 2> "$work/stderr.raw"
  echo $? > "$work/status"
  tr -d '\r' < "$work/console.raw" > "$work/console"
  tr -d '\r' < "$work/stderr.raw" > "$work/stderr"
}
# A fresh run directory.
fresh_run() {
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run" || exit 1
}
fail() {
  echo "$1"
  failed=1
}
expect_status() {
  [ "$(cat "$work/status")" = "$1" ] || fail "$2: exit status $(cat "$work/status"), expected $1"
}
# Expects standard error to hold the line $1 (in code page $3, given in UTF-8).
expect_warning() {
  local line
  line=$(printf '%s' "$1" | iconv -f UTF-8 -t "$3") || exit 1
  grep -qxaF -- "$line" "$work/stderr" || { fail "$2: standard error lacks: $1"; cat "$work/stderr"; }
}
# Expects the run directory to hold exactly the files named (sorted as ls sorts them).
expect_listing() {
  local what=$1
  shift
  diff <(printf '%s\n' "$@" | LC_ALL=C sort) <(LC_ALL=C ls -A | LC_ALL=C sort) >/dev/null ||
    { fail "$what: the folder holds (expected: $*):"; LC_ALL=C ls -A; }
}

# 1. A typed name the code page can not hold: refused before anything is opened. On code
# page 1252 the ANSI command line would make Ń an N, Ł an L and a full-width Ｎ an N.
unheld=(
  "MAIL.LOG|Ńotes.TXT|?otes.TXT"
  "MAIL.LOG|Ｎotes.TXT|?otes.TXT"
  "Łog.LOG||?og.LOG"
)
for case in "${unheld[@]}"; do
  IFS='|' read -r first second shown <<< "$case"
  fresh_run
  cp "$example" MAIL.LOG
  cp "$example" Log.LOG
  printf 'keep\r\n' > Notes.TXT
  if [ -n "$second" ]; then run_in en_US "$first" "$second"; typed=$second; else run_in en_US "$first"; typed=$first; fi
  expect_status 2 "$typed"
  expect_warning "peltrak: [$shown] holds characters that code page 1252 can not hold; rename it, or run Peltrak where that code page is set" "$typed" CP1252
  expect_listing "$typed" Log.LOG MAIL.LOG Notes.TXT
  cmp -s MAIL.LOG "$example" && cmp -s Log.LOG "$example" && [ "$(cat Notes.TXT)" = $'keep\r' ] ||
    fail "$typed: a file was changed"
  grep -qa 'Target file' "$work/console" && fail "$typed: the run went on"
done
# A name the code page holds is taken as before.
fresh_run
cp "$example" Café.LOG
run_in en_US Café.LOG
expect_status 0 "Café.LOG"
expect_listing "Café.LOG" BIGARC.i01 BIGARC.i02 Café.LOG Café.ORG TEST.ish

# 2. Names from the log that Windows forbids or that are no file, and the dry run of them.
posting() {  # a single-volume posting of $1, its lines "!!$2"
  printf '<<< %s for ish file [ 1 lines]\r\n!!%s\r\n--- end (1/1)\r\n' "$1" "$2"
}
{
  printf 'prose\r\n'
  posting 'A?B.LZH' one
  posting 'CON.LZH' two
  posting '<x|y>.LZH' three
  printf 'more prose\r\n'
} > "$work/dev.log"
# Runs $@ (DEV.LOG first) as a dry run and as a real run in fresh folders; expects the same
# status and the same messages, every file the dry run would write to be written with its
# line count, and nothing else made.
dry_run_matches_real_run() {
  local what=$1 line name lines
  shift
  fresh_run
  cp "$work/dev.log" DEV.LOG
  run_in en_US "$@" -n
  cp "$work/status" "$work/dry.status"
  grep -av '^peltrak: dry run: ' "$work/stderr" > "$work/dry.stderr"
  grep -a '^peltrak: dry run: would write ' "$work/stderr" > "$work/dry.writes"
  run_in en_US "$@"
  cmp -s "$work/dry.status" "$work/status" ||
    fail "$what: the dry run's status is $(cat "$work/dry.status"), the real run's $(cat "$work/status")"
  # The dry run lists the renames it would make instead of the backup's name.
  grep -av '^peltrak: the old log is kept as ' "$work/stderr" > "$work/real.stderr"
  diff "$work/dry.stderr" "$work/real.stderr" > /dev/null ||
    { fail "$what: the dry run's messages differ from the real run's:"; diff "$work/dry.stderr" "$work/real.stderr"; }
  while IFS= read -r line; do
    name=${line#peltrak: dry run: would write }
    lines=${name##* (}
    lines=${lines%% lines)}
    name=${name% (*}
    [ -f "$name" ] && [ "$(tr -cd '\n' < "$name" | wc -c)" = "$lines" ] ||
      fail "$what: the dry run would write $name ($lines lines), the real run wrote $(tr -cd '\n' < "$name" 2>/dev/null | wc -c)"
  done < "$work/dry.writes"
  for name in *.ish; do
    [ -e "$name" ] || continue  # no ish file made
    grep -qF "would write $name " "$work/dry.writes" || fail "$what: $name is not in the dry run's list"
  done
}
dry_run_matches_real_run "DEV.LOG" DEV.LOG
expect_status 0 "DEV.LOG"
expect_listing "DEV.LOG" A_B.ish _x_y_.ish DEV.LOG DEV.ORG
expect_warning "peltrak: Warning: [CON.ish] is no possible file name here (it names a device); its lines stay in the remainder" "DEV.LOG" CP1252
grep -qF '!!two' DEV.LOG || fail "DEV.LOG: the posting of CON.LZH is in no file"
grep -qF ' Filename is [A_B.ish       ] .' "$work/console" || fail "DEV.LOG: the console does not show A_B.ish"
# A second name Windows can not hold: refused before anything is read, in both runs.
dry_run_matches_real_run 'a"b.TXT' DEV.LOG 'a"b.TXT'
expect_status 2 'a"b.TXT'
expect_warning 'peltrak: I could not open [a"b.TXT] for writing (Invalid file name); nothing was read or changed' 'a"b.TXT' CP1252
expect_listing 'a"b.TXT' DEV.LOG

# 5. On code page 932 a lead byte before the '.' would take the '.' into its character.
fresh_run
printf 'prose\r\n<<< a\x81.LZH for ish file [ 1 lines]\r\n!!x\r\n--- end (1/1)\r\n' > MAIL.LOG
run_in ja_JP MAIL.LOG OUT.TXT
expect_status 0 "a lead byte before the '.'"
expect_listing "a lead byte before the '.'" MAIL.LOG OUT.TXT a_.ish
grep -qF ' Filename is [a_.ish        ] .' "$work/console" ||
  fail "a lead byte before the '.': the console does not show a_.ish"

# 6. The new log and its backup are named as the folder holds the log.
fresh_run
cp "$example" SAMPLE.LOG
run_in en_US sample.log
expect_status 0 "sample.log"
expect_listing "sample.log" BIGARC.i01 BIGARC.i02 SAMPLE.LOG SAMPLE.ORG TEST.ish
grep -qF ' Target file : sample.log ' "$work/console" || fail "sample.log: not shown as typed"
# A short alias stands for the long name.
fresh_run
cp "$example" SampleMail.LOG
alias=$(env -i PATH=/usr/bin:/bin "${wine_environment[@]}" ${PELTRAK_EMULATOR:-} cmd /c 'dir /x' 2>/dev/null |
  tr -d '\r' | awk '$NF == "SampleMail.LOG" && NF >= 5 { print $(NF-1) }')
if [ -n "$alias" ] && [ "$alias" != SampleMail.LOG ]; then
  run_in en_US "$alias"
  expect_status 0 "$alias"
  expect_listing "$alias" BIGARC.i01 BIGARC.i02 SampleMail.LOG SampleMail.ORG TEST.ish
else
  echo "no short alias of SampleMail.LOG here: that case is left out"
fi

# 7. Names Windows takes for one file: A and a with diaeresis (0xC4, 0xE4 on code page 1252)
# in a single posting's name and in a volume's. The later posting takes the next name of
# the .is2 rule, the later volume the next free number, in the real run and the dry run.
# And a name longer than the file system stores (an encoder's title of 307 bytes) stays in
# the remainder with a warning, the run going on.
{
  printf 'prose\r\n'
  printf '<<< \xC4.LZH for ish file [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\n'
  printf '<<< \xE4.LZH for ish file [ 1 lines]\r\n!!two\r\n--- end (1/1)\r\n'
  printf '<<< \xC4V.LZH [ 1 lines]\r\n===\r\n!!v1\r\n--- (1/2)\r\n'
  printf '<<< \xE4V.LZH [ 1 lines]\r\n===\r\n!!v2\r\n--- (2/2)\r\n'
  long=$(printf 'x%.0s' $(seq 300)).tar.gz
  printf '<<< %s for UNIX ( use shift_jis ish ) [ 5 lines ] UNIX Ver2.01a5 >>>\r\n' "$long"
  for _ in 1 2 3; do printf '!!!O!&9Q!5"XRojH&LJ4\\R&JF>:^!)"a[GU4w6!$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!m0K}\r\n'; done
  printf -- '--- %s (5/5) ---\r\n' "$long"
  printf 'more prose\r\n'
} > "$work/fold.log"
fresh_run
cp "$work/fold.log" FOLD.LOG
run_in en_US FOLD.LOG OUT.TXT -n
grep -a '^peltrak: dry run: would write ' "$work/stderr" > "$work/dry.writes"
cp "$work/stderr" "$work/dry.stderr"
run_in en_US FOLD.LOG OUT.TXT
expect_status 0 "names taken for one file"
expect_listing "names taken for one file" FOLD.LOG OUT.TXT Ä.ish ä.is2 ÄV.i01 äV.i02
[ "$(cat ä.is2)" = "$(printf '<<< \xE4.LZH for ish file [ 1 lines]\r\n!!two\r\n--- end (1/1)\r')" ] &&
  [ "$(cat äV.i02)" = "$(printf '<<< \xE4V.LZH [ 1 lines]\r\n===\r\n!!v2\r\n--- (2/2)\r')" ] &&
  grep -qF '!!one' Ä.ish || fail "names taken for one file: a posting is not in its own file"
for name in 'Ä.ish (3 lines)' 'ä.is2 (3 lines)' 'ÄV.i01 (4 lines)' 'äV.i02 (4 lines)'; do
  line=$(printf 'peltrak: dry run: would write %s' "$name" | iconv -f UTF-8 -t CP1252)
  grep -qxaF -- "$line" "$work/dry.writes" || { fail "names taken for one file: the dry run does not list $name"; cat "$work/dry.writes"; }
done
too_long="peltrak: Warning: [${long%.gz}.ish] is no possible file name here (it is longer than this file system allows); its lines stay in the remainder"
expect_warning "$too_long" "a name too long" CP1252
cp "$work/dry.stderr" "$work/stderr"
expect_warning "$too_long" "a name too long, dry run" CP1252
[ "$(grep -ac 'm0K}' OUT.TXT)" = 3 ] || fail "a name too long: its lines are not in the remainder"

[ "$failed" = 0 ] && echo "windows names: ok"
exit "$failed"
