#!/usr/bin/env bash
# Two runs started at once in one folder on a large log: they can never share the
# work file. One completes; the other finds its journal locked (or, started first, loses
# the making of the journal to it), refuses and changes nothing; no text is lost.
#
#   concurrent_runs.sh BINARY
set -u
binary=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-concurrent.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# About 64 MB: prose and postings, so the first run is still busy when the second starts.
{
  printf 'prose line before the posting\r\n<<< BIG.LZH for ish file [ 9 lines]\r\n'
  yes '!!abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789' | head -n 500000 | sed 's/$/\r/'
  printf -- '---  (1/1)\r\n'
  yes 'ordinary prose that stays in the remainder of the log, line after line' | head -n 400000 | sed 's/$/\r/'
} > MAIL.LOG
cp MAIL.LOG original

"$binary" MAIL.LOG > first.out 2>&1 &
first=$!
"$binary" MAIL.LOG > second.out 2>&1 &
second=$!
wait "$first"; status_first=$?
wait "$second"; status_second=$?
statuses=$(printf '%s\n' "$status_first" "$status_second" | sort | tr '\n' ' ')

failed=0
if [ "$statuses" = "0 2 " ]; then
  grep -q 'peltrak: another run is working in this folder; nothing was read or changed' \
    first.out second.out || { echo "no refusal message"; cat first.out second.out; failed=1; }
  cmp -s original MAIL.ORG || { echo "MAIL.ORG is not the old log"; failed=1; }
  [ ! -e 'MAIL.^00' ] || { echo "the refused run made a backup"; failed=1; }
elif [ "$statuses" = "0 0 " ]; then
  # The first run ended before the second began: both replaced in turn, nothing lost.
  cmp -s original MAIL.ORG || { echo "MAIL.ORG is not the old log"; failed=1; }
  [ -e 'MAIL.^00' ] || { echo "the second backup is missing"; failed=1; }
else
  echo "unexpected exit statuses: $statuses"
  cat first.out second.out
  failed=1
fi
[ ! -e TMPFILE.TMP ] || { echo "TMPFILE.TMP left behind"; failed=1; }
[ ! -e .peltrak-journal ] || { echo ".peltrak-journal left behind"; failed=1; }
[ "$failed" = 0 ] && echo "concurrent runs: ok ($statuses)"
exit "$failed"
