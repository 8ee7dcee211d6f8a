#!/usr/bin/env bash
# The benchmark: builds peltrak in Release mode, generates logs in a scratch folder and
# prints one "name: value" line per figure. Every run first checks that the outputs for a
# fixed 50 MB log still match bench/checksums.txt.
#
#   bench/run.sh                    the full run (needs about 4 GB free in $TMPDIR or /tmp)
#   bench/run.sh --quick            small sizes, fewer runs: a smoke test of the script
#   bench/run.sh --record-checksums writes bench/checksums.txt from this build's outputs
#   bench/run.sh --with BIN ...     measures (or records with) the peltrak binary BIN instead
#
# The checksums were recorded with the build of the first commit, before any tuning:
#   git archive ba4a9c4 | tar -x -C SRC && cmake -S SRC -B SRC/b -DCMAKE_BUILD_TYPE=Release \
#     -DPELTRAK_TESTS=OFF && cmake --build SRC/b && bench/run.sh --record-checksums --with SRC/b/peltrak
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
quick=0
record=0
with=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --record-checksums) record=1 ;;
    --with) with="$(realpath "$2")"; shift ;;
    *) echo "usage: $0 [--quick] [--record-checksums] [--with BIN]" >&2; exit 2 ;;
  esac
  shift
done

big_size=1G; runs=11; few=2000; many=20000; unrelated=20000; need_mib=4200
if [ "$quick" = 1 ]; then
  big_size=64M; runs=3; few=200; many=2000; unrelated=2000; need_mib=600
fi

scratch_parent="${TMPDIR:-/tmp}"
avail_mib=$(df -Pm "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$avail_mib" -lt "$need_mib" ]; then
  echo "bench: $scratch_parent has $avail_mib MiB free, $need_mib MiB needed" >&2
  exit 1
fi
scratch="$(mktemp -d "$scratch_parent/peltrak-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Build peltrak (Release, no tests) and the log generator.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELTRAK_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$build/gen_log" "$root/bench/gen_log.cc"
peltrak="${with:-$build/peltrak}"
gen="$build/gen_log"

# Seconds since the epoch, with microseconds.
now() { echo "$EPOCHREALTIME"; }

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Deletes what a run of peltrak left in directory $1, keeping the log and unrelated files.
clean_outputs() {
  find "$1" -maxdepth 1 -type f \( -name '*.ish' -o -name '*.i[0-9][0-9]' -o -name 'OUT.TXT' \
    -o -name 'COPY' -o -name 'console.out' \) -delete
}

# Runs peltrak on LOG.TXT in directory $1 (remainder to OUT.TXT); prints the wall time.
time_peltrak() {
  clean_outputs "$1"
  sync
  local start end
  start=$(now)
  (cd "$1" && "$peltrak" LOG.TXT OUT.TXT >console.out)
  end=$(now)
  echo "$end - $start" | bc -l
}

# Copies $1/LOG.TXT with dd; prints the wall time.
time_dd() {
  clean_outputs "$1"
  sync
  local start end
  start=$(now)
  dd if="$1/LOG.TXT" of="$1/COPY" bs=128K status=none
  end=$(now)
  echo "$end - $start" | bc -l
}

# 1. The outputs for the fixed 50 MB log, against the recorded checksums.
check_outputs() {
  local dir="$scratch/check"
  mkdir -p "$dir"
  "$gen" --seed 50 --size 50M "$dir/LOG.TXT"
  (cd "$dir" && "$peltrak" LOG.TXT OUT.TXT >console.out && find . -type f -printf '%P\n' \
    | LC_ALL=C sort | xargs sha256sum) >"$scratch/checksums.txt"
  if [ "$record" = 1 ]; then
    cp "$scratch/checksums.txt" "$root/bench/checksums.txt"
    echo "checksums: recorded"
  elif cmp -s "$scratch/checksums.txt" "$root/bench/checksums.txt"; then
    echo "checksums: ok"
  else
    echo "checksums: MISMATCH"
    diff "$root/bench/checksums.txt" "$scratch/checksums.txt" | head -20 >&2
    exit 1
  fi
  rm -rf "$dir"
}

# 2. Wall time over the big log against dd, alternating, after one warm-up of each.
compare_with_copy() {
  local dir="$scratch/big" p=() d=() i
  mkdir -p "$dir"
  "$gen" --seed 1 --size "$big_size" "$dir/LOG.TXT"
  time_dd "$dir" >/dev/null
  time_peltrak "$dir" >/dev/null
  for ((i = 0; i < runs; i++)); do
    d+=("$(time_dd "$dir")")
    p+=("$(time_peltrak "$dir")")
  done
  local pm dm
  pm=$(median "${p[@]}")
  dm=$(median "${d[@]}")
  printf 'copy_%s_dd_s: %.3f\n' "$big_size" "$dm"
  printf 'peltrak_%s_s: %.3f\n' "$big_size" "$pm"
  printf 'ratio_%s_peltrak_to_dd: %.2f\n' "$big_size" "$(echo "$pm / $dm" | bc -l)"
}

# Runs peltrak on LOG.TXT in directory $1 under GNU time; prints peak RSS in KiB, user and
# system seconds.
peak_rss_kib() {
  clean_outputs "$1"
  (cd "$1" && /usr/bin/time -f '%M %U %S' -o rss.txt "$peltrak" LOG.TXT OUT.TXT >console.out)
  cat "$1/rss.txt"
}

# 3. Peak memory for a 10 MB log and for the big log; for the big log also where its time
# goes (user: the work per line; system: reading, writing and creating the files).
measure_memory() {
  local small="$scratch/small" big="$scratch/big"
  mkdir -p "$small"
  "$gen" --seed 10 --size 10M "$small/LOG.TXT"
  local rs rb user sys
  read -r rs _ _ <<<"$(peak_rss_kib "$small")"
  read -r rb user sys <<<"$(peak_rss_kib "$big")"
  echo "peak_rss_10M_kib: $rs"
  echo "peak_rss_${big_size}_kib: $rb"
  echo "peak_rss_growth_kib: $((rb - rs))"
  echo "peltrak_${big_size}_user_s: $user"
  echo "peltrak_${big_size}_sys_s: $sys"
  rm -rf "$small" "$big"
}

# Median wall time over a log of $1 postings in a directory of $unrelated other files.
time_postings() {
  local dir="$scratch/postings$1" t=() i
  mkdir -p "$dir"
  (cd "$dir" && seq -f 'unrelated%05g.dat' "$unrelated" | xargs touch)
  "$gen" --seed 7 --postings "$1" "$dir/LOG.TXT"
  time_peltrak "$dir" >/dev/null
  for ((i = 0; i < runs; i++)); do t+=("$(time_peltrak "$dir")"); done
  median "${t[@]}"
  rm -rf "$dir"
}

# 4. Cost against the number of postings.
measure_postings() {
  local tf tm
  tf=$(time_postings "$few")
  tm=$(time_postings "$many")
  printf 'postings_%s_s: %.3f\n' "$few" "$tf"
  printf 'postings_%s_s: %.3f\n' "$many" "$tm"
  printf 'ratio_postings_%s_to_%s: %.2f\n' "$many" "$few" "$(echo "$tm / $tf" | bc -l)"
}

check_outputs
[ "$record" = 1 ] && exit 0
compare_with_copy
measure_memory
measure_postings
