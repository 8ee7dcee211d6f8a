#!/usr/bin/env bash
# File names on Windows systems of other code pages than Japanese, under the emulator
# (Wine), which takes the ANSI code page from the locale: 1251 (Russian) and 1252
# (Western), whose letters 0xE0 and 0xE9 would be Shift-JIS lead bytes, and 936
# (GBK) and 950 (Big5), whose characters 乗 and 許 end in the byte 0x5C. Command
# lines are split, and backup names formed, with the lead bytes of the system's
# code page. Wine keeps Unix names in UTF-8 and hands the program the code page's
# bytes, so this runs only for the Windows build.
#
#   code_pages.sh BINARY EXAMPLE_LOG
# Exits 77 (skipped) when the locales cannot be made here.
set -u
binary=$1
example=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-codepages.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Private UTF-8 locales, from which Wine chooses its code pages.
source "$(dirname "$0")/private_locales.sh"
make_locales "$work/locale" ru_RU en_US zh_CN zh_TW
wine_environment=()
add_wine_variables wine_environment
failed=0
# Runs the binary in locale $1 with the remaining arguments; the console goes to a file.
run_in() {
  local locale=$1
  shift
  env -i LOCPATH="$work/locale" LC_ALL="$locale.UTF-8" PATH=/usr/bin:/bin "${wine_environment[@]}" \
    ${PELTRAK_EMULATOR:-} "$binary" "$@" > "$work/console"
}
# Expects the console to show " Target file : NAME " with NAME in code page $2.
expect_target() {
  local shown
  shown=$(printf ' Target file : %s ' "$1" | iconv -f UTF-8 -t "$2") || exit 1
  grep -qaF -- "$shown" "$work/console" ||
    { echo "$3: console lacks the name in $2:"; od -c "$work/console" | head; failed=1; }
}
# Expects each file to exist.
expect_files() {
  local what=$1 f
  shift
  for f in "$@"; do [ -f "$f" ] || { echo "$what: missing $f:"; find . | sort; failed=1; }; done
}
# A fresh, empty run directory.
fresh_run() {
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run" || exit 1
}

# A single-byte code page: a quoted name ending in a letter above 0x7F, and a folder of
# such a name, whose backslash is a separator.
single_byte() {
  local locale=$1 charset=$2 name=$3
  fresh_run
  cp "$example" "$name"
  run_in "$locale" "$name" OUT.TXT
  expect_target "$name" "$charset" "$charset quoted name"
  expect_files "$charset quoted name" OUT.TXT TEST.ish
  fresh_run
  mkdir "Mail.$name"
  cp "$example" "Mail.$name/SAMPLE.LOG"
  run_in "$locale" "Mail.$name\\SAMPLE.LOG"
  expect_files "$charset folder" "Mail.$name/SAMPLE.ORG" "Mail.$name/SAMPLE.LOG" TEST.ish
  [ -e Mail.ORG ] && { echo "$charset folder: the backup is Mail.ORG"; failed=1; }
}

# A double-byte code page: a name whose last character ends in 0x5C, quoted, and as the
# folder and the name of the log.
double_byte() {
  local locale=$1 charset=$2 char=$3
  fresh_run
  cp "$example" "MY $char"
  run_in "$locale" "MY $char"
  expect_target "MY $char" "$charset" "$charset quoted name"
  expect_files "$charset quoted name" "MY $char.ORG" "MY $char" TEST.ish
  fresh_run
  mkdir "$char"
  cp "$example" "$char/$char.LOG"
  run_in "$locale" "$char\\$char.LOG"
  expect_files "$charset folder" "$char/$char.ORG" "$char/$char.LOG" TEST.ish
}

single_byte ru_RU CP1251 "Моя почта"
single_byte en_US CP1252 "Café"
double_byte zh_CN GBK 乗
double_byte zh_TW BIG5 許
[ "$failed" = 0 ] && echo "code pages: ok"
exit "$failed"
