#!/usr/bin/env bash
# Compares two builds of peltrak on the benchmark's logs: for each log, after one warm-up run
# of each in a folder of its own (the two folders share the log, hard-linked), which checks
# that both make the same files, the two binaries run alternately in one of the folders; it
# prints the median wall times and the ratio new/old, one line per log.
#
#   bench/compare_builds.sh [--quick] [--runs N] OLD_BINARY NEW_BINARY
#
# --runs N alternations per log (at least 7, the default); --quick: small logs, a smoke test
# of the script. The full run needs about 4.5 GB free in $TMPDIR or /tmp.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
usage() {
  echo "usage: $0 [--quick] [--runs N] OLD_BINARY NEW_BINARY" >&2
  exit 2
}
quick=0
runs=7
binaries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) [ $# -ge 2 ] || usage; runs="$2"; shift ;;
    -*) usage ;;
    *) binaries+=("$(realpath "$1")") ;;
  esac
  shift
done
[ "${#binaries[@]}" = 2 ] || usage
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 7 ]; then
  echo "compare_builds: --runs must be 7 or more" >&2
  exit 2
fi
old="${binaries[0]}"
new="${binaries[1]}"
for bin in "$old" "$new"; do
  if [ ! -x "$bin" ]; then
    echo "compare_builds: $bin is not an executable file" >&2
    exit 2
  fi
done

# The logs, as bench/run.sh makes them: the fixed 50 MB log; a big log of few large postings;
# a big log of many small ones, and the same run again over its outputs; a big log in which
# every name is posted three times; and logs of few and of many postings in a folder of many
# unrelated files.
big_size=1G; large_postings=6000; small_postings=100000; few=2000; many=20000
unrelated=20000; need_mib=4500
if [ "$quick" = 1 ]; then
  big_size=64M; large_postings=375; small_postings=6250; few=200; many=2000; unrelated=2000
  need_mib=600
fi

scratch_parent="${TMPDIR:-/tmp}"
avail_mib=$(df -Pm "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$avail_mib" -lt "$need_mib" ]; then
  echo "compare_builds: $scratch_parent has $avail_mib MiB free, $need_mib MiB needed" >&2
  exit 1
fi
scratch="$(mktemp -d "$scratch_parent/peltrak-compare.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
gen="$scratch/gen_log"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$gen" "$root/bench/gen_log.cc"

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Deletes what a run of peltrak left in directory $1, keeping the log and unrelated files.
clean_outputs() {
  find "$1" -maxdepth 1 -type f \( -name '*.ish' -o -name '*.is[0-9]' -o -name '*.i[0-9][0-9]' \
    -o -name '*.[j-z][0-9][0-9]' -o -name 'OUT.TXT' -o -name 'console.out' -o -name 'console.err' \
    -o -name '.peltrak-*' \) -delete
}

# Runs peltrak binary $2 on LOG.TXT in directory $1 (remainder to OUT.TXT) once the disk has
# the earlier outputs; prints the wall time.
timed() {
  local start end
  sync
  start=$EPOCHREALTIME
  (cd "$1" && "$2" LOG.TXT OUT.TXT >console.out 2>console.err)
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

# As timed, for binary $3 in directory $1, emptied of outputs first when $2 is "clean".
timed_in() {
  if [ "$2" = clean ]; then clean_outputs "$1"; fi
  timed "$1" "$3"
}

# Makes folders $1/old and $1/new that share one log, made by gen_log with the arguments
# after $1; with $unrelated_files set, fills both with that many unrelated files first.
two_folders() {
  local dir="$1" side
  shift
  mkdir -p "$dir/old" "$dir/new"
  for side in old new; do
    if [ -n "${unrelated_files:-}" ]; then
      (cd "$dir/$side" && seq -f 'unrelated%05g.dat' "$unrelated_files" | xargs touch)
    fi
  done
  "$gen" "$@" "$dir/old/LOG.TXT"
  ln "$dir/old/LOG.TXT" "$dir/new/LOG.TXT"
}

# Fails unless the two builds made the same files, console texts included, in $1.
check_same_outputs() {
  if ! diff -rq "$1/old" "$1/new" >/dev/null; then
    echo "compare_builds: the two builds made different files from the log in $1" >&2
    diff -rq "$1/old" "$1/new" | head -5 >&2
    exit 1
  fi
}

# Runs both builds once, the old in $1/old and the new in $1/new, and checks that they make
# the same files; then alternates them $runs times each, both in $1/old, the old one first in
# every second round. Where a folder's files lie on the disk can change a run's time by a
# quarter (the same binary on the dense log: 1.50 s in one folder, 1.90 s in another), so the
# timed runs share one folder; the outputs both builds leave there are the same. With $2
# "clean" each run's folder is emptied of outputs first, with "rerun" they stay. Prints the
# line for log $3: both medians and the ratio new/old.
alternate() {
  local dir="$1" how="$2" o=() n=() i om nm
  [ "$how" = clean ] && clean_outputs "$dir/old" && clean_outputs "$dir/new"
  timed "$dir/old" "$old" >/dev/null
  timed "$dir/new" "$new" >/dev/null
  check_same_outputs "$dir"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      o+=("$(timed_in "$dir/old" "$how" "$old")")
      n+=("$(timed_in "$dir/old" "$how" "$new")")
    else
      n+=("$(timed_in "$dir/old" "$how" "$new")")
      o+=("$(timed_in "$dir/old" "$how" "$old")")
    fi
  done
  om=$(median "${o[@]}")
  nm=$(median "${n[@]}")
  printf '%-24s old %8.3f s  new %8.3f s  new/old %.3f\n' "$3" "$om" "$nm" \
    "$(echo "$nm / $om" | bc -l)"
}

echo "old: $old"
echo "new: $new"
echo "$runs alternations per log, median wall times"

d="$scratch/fixed"
two_folders "$d" --seed 50 --size 50M
alternate "$d" clean "fixed_50M"
rm -rf "$d"

d="$scratch/large"
two_folders "$d" --seed 1 --size "$big_size" --postings "$large_postings" --lines 100-1740
alternate "$d" clean "large_postings_$big_size"
rm -rf "$d"

d="$scratch/small"
two_folders "$d" --seed 2 --size "$big_size" --postings "$small_postings" --lines 5-40 --simple
alternate "$d" clean "small_postings_$big_size"
alternate "$d" rerun "rerun_$big_size"
rm -rf "$d"

d="$scratch/thrice"
two_folders "$d" --seed 3 --size "$big_size" --postings "$small_postings" --lines 5-40 \
  --simple --repeat 3
alternate "$d" clean "names_thrice_$big_size"
rm -rf "$d"

for count in "$few" "$many"; do
  d="$scratch/postings$count"
  unrelated_files="$unrelated" two_folders "$d" --seed 7 --postings "$count"
  alternate "$d" clean "postings_$count"
  rm -rf "$d"
done
