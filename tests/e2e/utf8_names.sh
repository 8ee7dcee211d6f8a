#!/usr/bin/env bash
# Shift-JIS names on a system whose locale is UTF-8 (LANG=ja_JP.UTF-8): the ish files
# get the names converted to UTF-8, so that ls shows the Japanese text, and the
# console shows them padded to the columns the Shift-JIS names take. A name that is
# no valid Shift-JIS keeps its bytes.
#
#   utf8_names.sh BINARY
# Exits 77 (skipped) when no ja_JP.UTF-8 locale is installed or can be made here.
set -u
binary=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-utf8.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The system's ja_JP.UTF-8, or a private one made from the locale sources.
environment=(LANG=ja_JP.UTF-8 PATH=/usr/bin:/bin)
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  mkdir "$work/locale"
  localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
    { echo "no ja_JP.UTF-8 locale and no ja_JP locale source (package locales): skipped"; exit 77; }
  environment+=(LOCPATH="$work/locale")
fi
mkdir "$work/run"
cd "$work/run"
failed=0

# 表 is 0x95 0x5C and ソフト 0x83 0x5C 0x83 0x74 0x83 0x67 in Shift-JIS: every second
# byte 0x5C is the code of the backslash. 0x80 is no Shift-JIS character.
printf '%b' \
  'prose\r\n' \
  '<<< \x95\x5C.LZH for ish file [ 1 lines]\r\n!!p1\r\n--- end (1/1)\r\n' \
  '<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!p2\r\n--- (1/2)\r\n' \
  '<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!p3\r\n--- (2/2)\r\n' \
  '<<< \x95\x5C\x80.LZH [ 1 lines]\r\n!!p4\r\n--- end (1/1)\r\n' \
  '<<< TEST.LZH [ 1 lines]\r\n!!p5\r\n--- end (1/1)\r\n' > MAIL.LOG
env -i "${environment[@]}" "$binary" MAIL.LOG OUT.TXT > "$work/console"
status=$?
[ "$status" = 0 ] || { echo "exit status $status, expected 0"; failed=1; }

# The console: the UTF-8 names, each padded as its Shift-JIS form is (表.ish takes 6
# columns, ソフト.ish 10), the invalid name as its bytes.
printf '%b' \
  ' Peltrak Ver 2.00  Free software by the Peltrak developers\n' \
  '\n Target file : MAIL.LOG \n\n I found ish_file!!\n' \
  ' Filename is [表.ish        ] . Line number of ish_file is     1 lines.\n' \
  ' Filename is [ソフト.ish    ] . Line number of ish_file is     1 lines.\n' \
  ' This file is Multivolume file. (    1 lines)\n' \
  ' Filename is [ソフト.ish    ] . Line number of ish_file is     1 lines.\n' \
  ' This file is Multivolume file. (    1 lines)\n' \
  ' Filename is [\x95\x5C\x80.ish       ] . Line number of ish_file is     1 lines.\n' \
  ' Filename is [TEST.ish      ] . Line number of ish_file is     1 lines.\n' \
  '\n I divided 5 ish_file from target file. \n' > "$work/expected"
if ! cmp -s "$work/expected" "$work/console"; then
  echo "console differs (expected, then actual):"
  diff <(od -c "$work/expected") <(od -c "$work/console") | head -40
  failed=1
fi

# What ls shows: the Japanese names, and the invalid one as its bytes.
listing=$(env -i "${environment[@]}" ls)
for name in 表.ish ソフト.i01 ソフト.i02 TEST.ish MAIL.LOG OUT.TXT; do
  grep -qxF "$name" <<< "$listing" || { echo "ls does not show $name:"; echo "$listing"; failed=1; }
done
[ -f "$(printf '\x95\x5C\x80.ish')" ] || { echo "the invalid name lost its bytes:"; ls | od -c; failed=1; }
[ "$(ls | wc -l)" = 7 ] || { echo "unexpected files:"; ls | od -c; failed=1; }
[ "$(cat 表.ish)" = "$(printf '<<< \x95\x5C.LZH for ish file [ 1 lines]\r\n!!p1\r\n--- end (1/1)\r')" ] ||
  { echo "表.ish holds the wrong lines:"; od -c 表.ish; failed=1; }

# A title of 100 Japanese characters and .tar.gz: 207 bytes in Shift-JIS, but 308 as the
# UTF-8 name of its file, more than the file system stores. Its posting stays in the
# remainder with a warning, the run goes on to the next posting, and the dry run says the
# same.
mkdir "$work/long" && cd "$work/long" || exit 1
long_sjis=$(printf 'あ%.0s' $(seq 100) | iconv -f UTF-8 -t SHIFT_JIS).tar.gz
long_utf8=$(printf 'あ%.0s' $(seq 100)).tar.ish
{
  printf 'prose\r\n'
  printf '<<< %s for UNIX ( use shift_jis ish ) [ 5 lines ] UNIX Ver2.01a5 >>>\r\n' "$long_sjis"
  for _ in 1 2 3; do printf '!!!O!&9Q!5"XRojH&LJ4\\R&JF>:^!)"a[GU4w6!$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!m0K}\r\n'; done
  printf -- '--- %s (5/5) ---\r\n' "$long_sjis"
  printf '<<< TEST.LZH [ 1 lines]\r\n!!p5\r\n--- end (1/1)\r\n'
} > MAIL.LOG
warning="peltrak: Warning: [$long_utf8] is no possible file name here (it is longer than this file system allows); its lines stay in the remainder"
for dry in -n ""; do
  env -i "${environment[@]}" "$binary" MAIL.LOG OUT.TXT $dry > "$work/console" 2> "$work/stderr"
  status=$?
  [ "$status" = 0 ] || { echo "a name too long ($dry): exit status $status, expected 0"; cat "$work/stderr"; failed=1; }
  grep -qxF "$warning" "$work/stderr" ||
    { echo "a name too long ($dry): standard error lacks the warning:"; cat "$work/stderr"; failed=1; }
done
[ "$(ls | LC_ALL=C sort | tr '\n' ' ')" = "MAIL.LOG OUT.TXT TEST.ish " ] ||
  { echo "a name too long: unexpected files:"; ls; failed=1; }
[ "$(grep -c 'm0K}' OUT.TXT)" = 3 ] && grep -qF -- "--- $long_sjis (5/5) ---" OUT.TXT ||
  { echo "a name too long: its lines are not all in the remainder"; failed=1; }
[ "$failed" = 0 ] && echo "UTF-8 names: ok"
exit "$failed"
