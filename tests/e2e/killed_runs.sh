#!/usr/bin/env bash
# A run killed with SIGKILL at several points of a large log is undone by the next run: its
# journal lists the files it made, the next run removes them and then does the whole job, so
# the folder ends byte for byte (names, bytes and modes) as one whole run leaves it. The same
# holds when the killed run's journal ends in a record cut short. SIGQUIT is handled as
# SIGINT: the run removes its files itself and ends with status 131.
#
#   killed_runs.sh BINARY
set -u
binary=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-killed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# About 30 MB: 30,000 postings, every tenth in three volumes, each after a line of prose.
awk 'BEGIN {
  ORS = "\r\n"; line = "!!ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/AB"
  for (i = 0; i < 30000; i++) {
    print "prose before posting " i
    if (i % 10 == 0) {
      for (v = 1; v <= 3; v++) {
        print "<<< V" i ".LZH for ish file [ 8 lines] >>>"; print "=== V" i ".LZH part " v " [  8 lines]"
        for (k = 0; k < 8; k++) print line
        print "---  end (" v "/3)"; print "between"
      }
    } else {
      print "<<< F" i ".LZH for ish file [ 12 lines] >>>"
      for (k = 0; k < 12; k++) print line
      print "--- end (1/1)"
    }
  }
}' > log.src

# Every file of folder $1 with its mode and checksum, one a line.
snapshot() {
  (cd "$1" && find . -type f -printf '%m %p\n' | sort && find . -type f -print0 | sort -z |
    xargs -0 sha1sum)
}

mkdir whole && cp log.src whole/MAIL.LOG
(cd whole && "$binary" MAIL.LOG > /dev/null 2> ../whole.err) || { echo "the whole run failed"; cat whole.err; exit 1; }
snapshot whole > whole.list

failed=0
killed=0
# Starts a run in a fresh folder $1, kills it with SIGKILL after $2 seconds; true when it was
# still running then.
kill_run_after() {
  rm -rf "$1" && mkdir "$1" && cp log.src "$1/MAIL.LOG"
  (cd "$1" && exec "$binary" MAIL.LOG > /dev/null 2> /dev/null) &
  local pid=$!
  sleep "$2"
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  [ $? = 137 ]
}

# The run after a kill in folder $1 ($2 names the case): it removes what the killed run made,
# says so, completes, and leaves the folder as one whole run does.
check_next_run() {
  if [ ! -e "$1/.peltrak-journal" ]; then
    echo "$2: the killed run left no journal"; failed=1; return
  fi
  (cd "$1" && "$binary" MAIL.LOG > ../next.out 2> ../next.err)
  local status=$?
  if grep -q 'stopped in its commit' next.err; then
    echo "$2: killed in its commit (told, status $status)"; return
  fi
  [ "$status" = 0 ] || { echo "$2: the next run ended with $status"; cat next.err; failed=1; }
  grep -q '^peltrak: an earlier run was stopped before it was complete; its [0-9]* files are removed, and every other file is as it was$' next.err ||
    { echo "$2: no word of the earlier run"; cat next.err; failed=1; }
  snapshot "$1" > next.list
  cmp -s whole.list next.list || { echo "$2: the folder differs from a whole run's"; diff whole.list next.list | head; failed=1; }
}

for delay in 0.02 0.08 0.15 0.25 0.35 0.5; do
  if kill_run_after killed "$delay"; then
    killed=$((killed + 1))
    check_next_run killed "SIGKILL after ${delay}s"
  else
    echo "SIGKILL after ${delay}s: the run had ended already"
  fi
done

# A journal that ends in the first bytes of a record, as a write stopped in it leaves it.
if kill_run_after cut 0.15; then
  killed=$((killed + 1))
  printf 'c\x40\x00\x00\x00/half' >> cut/.peltrak-journal
  check_next_run cut "a journal cut mid-record"
fi
[ "$killed" -ge 3 ] || { echo "only $killed runs were still running when killed"; failed=1; }

# SIGQUIT: handled as SIGINT, the folder as before.
rm -rf quit && mkdir quit && cp log.src quit/MAIL.LOG
(cd quit && exec "$binary" MAIL.LOG > /dev/null 2> ../quit.err) &
pid=$!
sleep 0.15
kill -QUIT "$pid"
wait "$pid"
status=$?
if [ "$status" = 0 ]; then
  echo "SIGQUIT: the run had ended already"
else
  [ "$status" = 131 ] || { echo "SIGQUIT: status $status"; failed=1; }
  [ "$(cd quit && ls -A)" = MAIL.LOG ] || { echo "SIGQUIT: files left"; failed=1; }
  cmp -s log.src quit/MAIL.LOG || { echo "SIGQUIT: the log changed"; failed=1; }
  grep -q '^peltrak: interrupted by SIGQUIT; nothing was changed' quit.err ||
    { echo "SIGQUIT: no word of it"; cat quit.err; failed=1; }
fi

[ "$failed" = 0 ] && echo "killed runs: ok ($killed killed)"
exit "$failed"
