#!/usr/bin/env bash
# Shift-JIS file names on a Japanese Windows: the cross-built binary under the emulator
# (Wine) with the ANSI code page 932. The character 表 is 0x95 0x5C in Shift-JIS: its
# second byte is the code of the backslash. Wine keeps Unix names in UTF-8 and hands the
# program Shift-JIS, so this runs only for the Windows build; the Linux build's own
# test of such names is utf8_names.sh.
#
#   shift_jis_names.sh BINARY EXAMPLE_LOG
# Exits 77 (skipped) when no Japanese locale can be made here.
set -u
binary=$1
example=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-sjis.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A private ja_JP.UTF-8 locale, so that Wine chooses code page 932.
source "$(dirname "$0")/private_locales.sh"
make_locales "$work/locale" ja_JP
mkdir "$work/run"
cd "$work/run"
environment=(LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 PATH=/usr/bin:/bin)
add_wine_variables environment
run() { env -i "${environment[@]}" ${PELTRAK_EMULATOR:-} "$binary" "$@" > "$work/console"; }
failed=0
# Expects the console to hold the text $1 (bytes as printf escapes) and the files $2...
check() {
  local line=$1
  shift
  grep -qaF "$(printf "$line")" "$work/console" || { echo "console lacks: $line"; od -c "$work/console"; failed=1; }
  for f in "$@"; do [ -f "$f" ] || { echo "missing: $f"; ls -R; failed=1; }; done
}

# A quoted name whose last character ends in 0x5C: the byte must not escape the quote.
cp "$example" "MY 表"
run "MY 表"
check ' Target file : MY \x95\x5C ' "MY 表.ORG" "MY 表" TEST.ish
# A name in a directory that is itself named 表, with 表 before the dot: the backup name
# is cut at the real backslash, never at a trail byte.
rm -f ./*
mkdir 表
cp "$example" 表/表.LOG
run '表\表.LOG'
check ' Target file : \x95\x5C\\\x95\x5C.LOG ' 表/表.ORG 表/表.LOG TEST.ish
# A posting named 表.LZH: the second byte 0x5C of 表 belongs to the character, so the
# ish file is 表.ish (not 廟.ish, as it would be with the 0x5C made '_').
rm -rf ./*
printf '<<< \x95\x5C.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n' > MAIL.LOG
run MAIL.LOG
check ' Filename is [\x95\x5C.ish        ] .' 表.ish MAIL.ORG
[ "$failed" = 0 ] && echo "Shift-JIS names: ok"
exit "$failed"
