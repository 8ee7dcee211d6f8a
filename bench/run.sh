#!/usr/bin/env bash
# The benchmark: builds peltrak in Release mode and the plain C splitter beside it, generates
# logs in a scratch folder and prints one "name: value" line per figure, each figure that
# has a target followed by that target as NAME_max. Every run first checks that the outputs
# for a fixed 50 MB log still match bench/checksums.txt. Times are medians of runs that
# alternate between the programs compared, after a warm-up of each.
#
#   bench/run.sh                    the full run (needs about 8 GB free in $TMPDIR or /tmp)
#   bench/run.sh --quick            small sizes, fewer runs: a smoke test of the script
#   bench/run.sh --crossover        where the writing thread starts to pay: peltrak built to
#                                   write inline and built to start the thread at once, on
#                                   logs from 1 MB to 128 MB
#   bench/run.sh --record-checksums writes bench/checksums.txt from this build's outputs
#   bench/run.sh --with BIN ...     measures (or records with) the peltrak binary BIN instead
#
# bench/io_floor.cc does the system's side of the run of (a) alone: the same reads, and the
# same files created and written with the same sizes, with no line work, on one thread.
# The C splitter is bench/split_floor.c: one read of the log in large blocks, a scan for line
# ends, one create-or-truncate, write and close per posting, so the I/O floor of this job. It
# takes "<<< NAME." for a header and ends a posting at "---", so it is compared on logs of
# plain single-volume postings, which it and peltrak cut into the same files.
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
crossover=0
with=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --record-checksums) record=1 ;;
    --crossover) crossover=1 ;;
    --with) with="$(realpath "$2")"; shift ;;
    *) echo "usage: $0 [--quick] [--crossover] [--record-checksums] [--with BIN]" >&2; exit 2 ;;
  esac
  shift
done

# The big logs: (a) few large postings, 40% of the bytes; (b) many small ones; per GB.
big_size=1G; runs=11; few=2000; many=20000; unrelated=20000; need_mib=8500
# Runs of the comparisons that empty existing files, which wait for the disk: the file
# system writes a file out when it is closed after being emptied and written again.
io_runs=5
large_postings=6000; small_postings=100000
if [ "$quick" = 1 ]; then
  big_size=64M; runs=3; few=200; many=2000; unrelated=2000; need_mib=900; io_runs=3
  large_postings=375; small_postings=6250
fi

scratch_parent="${TMPDIR:-/tmp}"
avail_mib=$(df -Pm "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$avail_mib" -lt "$need_mib" ]; then
  echo "bench: $scratch_parent has $avail_mib MiB free, $need_mib MiB needed" >&2
  exit 1
fi
scratch="$(mktemp -d "$scratch_parent/peltrak-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Build peltrak (Release, no tests), the log generator and the C splitter.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELTRAK_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$build/gen_log" "$root/bench/gen_log.cc"
cc -std=c11 -O2 -Wall -Wextra -Wpedantic -o "$build/split_floor" "$root/bench/split_floor.c"
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$build/io_floor" "$root/bench/io_floor.cc"
peltrak="${with:-$build/peltrak}"
gen="$build/gen_log"
splitter="$build/split_floor"
io_floor="$build/io_floor"

# Seconds since the epoch, with microseconds.
now() { echo "$EPOCHREALTIME"; }

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# $1 / $2 with two decimals.
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# Deletes what a run of peltrak, dd or the C splitter left in directory $1, keeping the log
# and unrelated files.
clean_outputs() {
  find "$1" -maxdepth 1 -type f \( -name '*.ish' -o -name '*.i[0-9][0-9]' -o -name 'OUT.TXT' \
    -o -name 'COPY' -o -name 'console.out' -o -name 'console.err' -o -name 'cpu.txt' \) -delete
}

# Runs the rest of the arguments in directory $1 once the disk has the earlier outputs;
# prints the wall time. The program's console goes to console.out and console.err there.
timed() {
  local dir="$1" start end
  shift
  sync
  start=$(now)
  (cd "$dir" && "$@" >console.out 2>console.err)
  end=$(now)
  echo "$end - $start" | bc -l
}

# Runs peltrak on LOG.TXT in directory $1 (remainder to OUT.TXT) after deleting the outputs
# of the last run; prints the wall time and the processor time (user + system) as a share
# of it.
time_peltrak() {
  clean_outputs "$1"
  local wall
  wall=$(timed "$1" /usr/bin/time -f '%U %S' -o cpu.txt "$peltrak" LOG.TXT OUT.TXT)
  echo "$wall $(awk -v w="$wall" '{ print ($1 + $2) / w }' "$1/cpu.txt")"
}

# Writes in $1 the files listed in $2 (their sizes and names) from the bytes of LOG.TXT, with
# no line work; prints the wall time.
time_io_floor() {
  clean_outputs "$1"
  timed "$1" "$io_floor" LOG.TXT <"$2"
}

# Copies $1/LOG.TXT with dd; prints the wall time.
time_dd() {
  clean_outputs "$1"
  timed "$1" dd if=LOG.TXT of=COPY bs=128K status=none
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

# 2. (a) Wall time over a big log of large postings, 40% of its bytes, against dd; and the
# processor time of those runs against their wall time. Beside them, the I/O floor: the
# same reads and the same files created and written, with no line work, on one thread.
compare_with_copy() {
  local dir="$scratch/big" p=() d=() c=() f=() i wall cpu sizes="$scratch/big_sizes.txt"
  mkdir -p "$dir"
  "$gen" --seed 1 --size "$big_size" --postings "$large_postings" --lines 100-1740 "$dir/LOG.TXT"
  time_dd "$dir" >/dev/null
  time_peltrak "$dir" >/dev/null
  (cd "$dir" && find . -maxdepth 1 -type f \( -name '*.ish' -o -name '*.i[0-9][0-9]' \
    -o -name OUT.TXT \) -printf '%s %f\n') >"$sizes"
  time_io_floor "$dir" "$sizes" >/dev/null
  for ((i = 0; i < runs; i++)); do
    d+=("$(time_dd "$dir")")
    read -r wall cpu <<<"$(time_peltrak "$dir")"
    p+=("$wall")
    c+=("$cpu")
    f+=("$(time_io_floor "$dir" "$sizes")")
  done
  local pm dm fm
  pm=$(median "${p[@]}")
  dm=$(median "${d[@]}")
  fm=$(median "${f[@]}")
  printf 'copy_%s_dd_s: %.3f\n' "$big_size" "$dm"
  printf 'peltrak_%s_s: %.3f\n' "$big_size" "$pm"
  echo "ratio_${big_size}_peltrak_to_dd: $(ratio "$pm" "$dm")"
  echo "ratio_${big_size}_peltrak_to_dd_max: 1.30"
  printf 'io_floor_%s_s: %.3f\n' "$big_size" "$fm"
  echo "ratio_${big_size}_io_floor_to_dd: $(ratio "$fm" "$dm")"
  printf 'cpu_to_wall_%s: %.2f\n' "$big_size" "$(median "${c[@]}")"
  echo "cpu_to_wall_${big_size}_max: 1.10"
}

# Runs peltrak on LOG.TXT in directory $1 under GNU time; prints peak RSS in KiB, user and
# system seconds.
peak_rss_kib() {
  clean_outputs "$1"
  (cd "$1" && /usr/bin/time -f '%M %U %S' -o rss.txt "$peltrak" LOG.TXT OUT.TXT >console.out)
  cat "$1/rss.txt"
}

# 3. (d) Peak memory for a 10 MB log and for the big log; for the big log also where its time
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
  echo "peak_rss_${big_size}_kib_max: 4095"
  echo "peak_rss_growth_kib: $((rb - rs))"
  echo "peltrak_${big_size}_user_s: $user"
  echo "peltrak_${big_size}_sys_s: $sys"
  rm -rf "$small" "$big"
}

# Makes two folders $1/p and $1/c that share one log, made by gen_log with the arguments
# after $1.
two_folders() {
  local dir="$1"
  shift
  mkdir -p "$dir/p" "$dir/c"
  "$gen" "$@" "$dir/p/LOG.TXT"
  ln "$dir/p/LOG.TXT" "$dir/c/LOG.TXT"
}

# Alternates the C splitter in $1/c and peltrak in $1/p, $3 times each after a warm-up; with
# $2 "clean" the outputs of the last run are deleted first, with "rerun" they stay. Prints
# the median times of the two.
splitter_against_peltrak() {
  local dir="$1" how="$2" c=() p=() i
  for ((i = -1; i < $3; i++)); do
    [ "$how" = clean ] && clean_outputs "$dir/c" && clean_outputs "$dir/p"
    c+=("$(timed "$dir/c" "$splitter" LOG.TXT OUT.TXT)")
    p+=("$(timed "$dir/p" "$peltrak" LOG.TXT OUT.TXT)")
  done
  unset 'c[0]' 'p[0]'
  echo "$(median "${c[@]}") $(median "${p[@]}")"
}

# Prints the figures of one comparison with the C splitter: $1 the name, $2 the target ratio,
# $3 and $4 the splitter's and peltrak's times.
print_against_splitter() {
  printf '%s_c_splitter_s: %.3f\n' "$1" "$3"
  printf '%s_peltrak_s: %.3f\n' "$1" "$4"
  echo "ratio_$1_peltrak_to_c_splitter: $(ratio "$4" "$3")"
  echo "ratio_$1_peltrak_to_c_splitter_max: $2"
}

# 4. (b) A big log of many small postings; (c) a rerun over its outputs, and a log in which
# every name is posted three times; each against the C splitter doing the same work.
compare_with_splitter() {
  local small="$scratch/small_postings" thrice="$scratch/thrice" cs ps
  two_folders "$small" --seed 2 --size "$big_size" --postings "$small_postings" --lines 5-40 \
    --simple
  read -r cs ps <<<"$(splitter_against_peltrak "$small" clean "$runs")"
  print_against_splitter "small_postings_$big_size" 0.90 "$cs" "$ps"
  if ! diff -rq -x console.out -x console.err -x OUT.TXT "$small/c" "$small/p" >/dev/null; then
    echo "bench: peltrak and the C splitter made different ish files" >&2
    exit 1
  fi
  read -r cs ps <<<"$(splitter_against_peltrak "$small" rerun "$io_runs")"
  print_against_splitter "rerun_$big_size" 1.00 "$cs" "$ps"
  rm -rf "$small"
  two_folders "$thrice" --seed 3 --size "$big_size" --postings "$small_postings" --lines 5-40 \
    --simple --repeat 3
  read -r cs ps <<<"$(splitter_against_peltrak "$thrice" clean "$io_runs")"
  print_against_splitter "names_thrice_$big_size" 1.00 "$cs" "$ps"
  rm -rf "$thrice"
}

# Median wall time over a log of $1 postings in a directory of $unrelated other files.
time_postings() {
  local dir="$scratch/postings$1" t=() i wall
  mkdir -p "$dir"
  (cd "$dir" && seq -f 'unrelated%05g.dat' "$unrelated" | xargs touch)
  "$gen" --seed 7 --postings "$1" "$dir/LOG.TXT"
  time_peltrak "$dir" >/dev/null
  for ((i = 0; i < runs; i++)); do
    read -r wall _ <<<"$(time_peltrak "$dir")"
    t+=("$wall")
  done
  median "${t[@]}"
  rm -rf "$dir"
}

# 5. Cost against the number of postings.
measure_postings() {
  local tf tm
  tf=$(time_postings "$few")
  tm=$(time_postings "$many")
  printf 'postings_%s_s: %.3f\n' "$few" "$tf"
  printf 'postings_%s_s: %.3f\n' "$many" "$tm"
  echo "ratio_postings_${many}_to_${few}: $(ratio "$tm" "$tf")"
}

# Builds peltrak into $1 with its writing thread starting once the output reaches $2 bytes.
build_variant() {
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELTRAK_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-DPELTRAK_WRITING_THREAD_FROM=$2" >/dev/null
  cmake --build "$1" >/dev/null
}

# Where the writing thread pays: for each log size, the median wall time written inline and
# with the thread from the start.
measure_crossover() {
  build_variant "$root/build-bench-inline" 18446744073709551615ull
  build_variant "$root/build-bench-thread" 0
  local size dir inline=() thread=() i wall
  for size in 1M 2M 4M 8M 16M 32M 64M 128M; do
    dir="$scratch/crossover$size"
    mkdir -p "$dir"
    "$gen" --seed 1 --size "$size" "$dir/LOG.TXT"
    inline=()
    thread=()
    for ((i = -1; i < 2 * runs + 1; i++)); do
      peltrak="$root/build-bench-inline/peltrak"
      read -r wall _ <<<"$(time_peltrak "$dir")"
      inline+=("$wall")
      peltrak="$root/build-bench-thread/peltrak"
      read -r wall _ <<<"$(time_peltrak "$dir")"
      thread+=("$wall")
    done
    unset 'inline[0]' 'thread[0]'
    printf 'crossover_%s_inline_s: %.4f\n' "$size" "$(median "${inline[@]}")"
    printf 'crossover_%s_thread_s: %.4f\n' "$size" "$(median "${thread[@]}")"
    rm -rf "$dir"
  done
}

check_outputs
[ "$record" = 1 ] && exit 0
if [ "$crossover" = 1 ]; then
  measure_crossover
  exit 0
fi
compare_with_copy
measure_memory
compare_with_splitter
measure_postings
