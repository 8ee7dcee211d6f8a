#!/usr/bin/env bash
# The benchmark: builds peltrak in Release mode (and a copy of it that writes every file on
# the pass's own thread), the plain C splitter and the floor programs beside it, generates
# logs in a scratch folder and prints one "name: value" line per figure, each figure that has
# a target followed by that target as NAME_max. Every run first checks that the outputs for a
# fixed 50 MB log still match bench/checksums.txt. On each log the programs compared run in
# turn, one after the other, once per round, a warm-up round first; the figures are medians
# over the rounds (peak memory: the largest).
#
#   bench/run.sh                    the full run (needs about 9 GB free in $TMPDIR or /tmp)
#   bench/run.sh --quick            small sizes, three rounds: a smoke test of the script
#   bench/run.sh --writers          how many writers pay: peltrak built with
#                                   -DPELTRAK_WRITERS=N for N in 0 1 2 3 4 6 8, alternated on
#                                   the sparse and the dense log with files_4
#   bench/run.sh --replace-variants the ways of replacing the files of a rerun, on four
#                                   threads: moved aside first, renamed over, emptied in place
#                                   (a 100 MB dense log of 100,000 postings)
#   bench/run.sh --record-checksums writes bench/checksums.txt from this build's outputs
#   bench/run.sh --with BIN ...     measures (or records with) the peltrak binary BIN instead
#   bench/run.sh --rounds N ...     N rounds after the warm-up instead of nine
#   bench/run.sh --only LOGS ...    only the logs named, a comma-separated list of sparse,
#                                   dense, rerun (over the dense log's outputs), thrice and
#                                   postings: a partial run, quicker than the full one
#
# The programs (bench/README.md says more):
#   dd          a copy of the log, 128 KiB at a time
#   splitter    bench/split_floor.c, the plain C splitter; only on the dense log, the one log
#               whose postings it cuts into the same files as peltrak
#   peltrak     the Release build;  one_thread  the build with -DPELTRAK_WRITERS=0
#   files_1, files_4    bench/files_floor.c: the files of peltrak's run (names and sizes),
#               made with no reading and no line work, on one thread and on four
#   replace_4   the same on four threads over the files already there, each replaced as a
#               careful run does (a new file beside, the old one moved aside, the new one
#               renamed into its name, the old one removed)
#   lines_4     bench/lines_floor.c: the log read in 1 MiB blocks, every line end found with
#               memchr, the same files written by four writer threads
#   scan        bench/scan_floor.c: the log read in 128 KiB blocks, every byte scanned by a
#               vectorised loop (line ends, line starts that could open a header, lone LFs,
#               Ctrl-Zs), each block written to one copy by a second thread: the floor of a
#               pass that looks at no line outside the postings; on the sparse log
#   lines_0, lines_2    the same on the sparse log, the files written on the reading thread
#               (no writers) or by two writers as peltrak's: what handing the writes over to
#               other threads costs in processor time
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
writers=0
variants=0
with=""
only_rounds=""
only="sparse,dense,rerun,thrice,postings"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --record-checksums) record=1 ;;
    --writers) writers=1 ;;
    --replace-variants) variants=1 ;;
    --with) with="$(realpath "$2")"; shift ;;
    --rounds) only_rounds="$2"; shift ;;
    --only) only="$2"; shift ;;
    *)
      echo "usage: $0 [--quick] [--writers | --replace-variants | --record-checksums] [--with BIN] [--rounds N] [--only LOGS]" >&2
      exit 2
      ;;
  esac
  shift
done

# The logs: sparse (6,000 postings a GB, about 40% of the bytes in postings, multi-volume
# ones among them), also at 10 MB for memory; dense (100,000 small single-volume postings a
# GB), a rerun over its outputs, and a dense log in which every name is posted three times.
big_size=1G; small_size=10M; rounds=9; few=2000; many=20000; unrelated=20000; need_mib=9000
sparse_postings=6000; small_sparse_postings=60; dense_postings=100000
if [ "$quick" = 1 ]; then
  big_size=64M; small_size=4M; rounds=3; few=200; many=2000; unrelated=2000; need_mib=1200
  sparse_postings=375; small_sparse_postings=24; dense_postings=6250
fi

[ -z "$only_rounds" ] || rounds="$only_rounds"

# True when log $1 is among those to measure (--only).
wanted() { [[ ",$only," == *",$1,"* ]]; }

scratch_parent="${TMPDIR:-/tmp}"
avail_mib=$(df -Pm "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$avail_mib" -lt "$need_mib" ]; then
  echo "bench: $scratch_parent has $avail_mib MiB free, $need_mib MiB needed" >&2
  exit 1
fi
scratch="$(mktemp -d "$scratch_parent/peltrak-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Configures and builds peltrak (Release, no tests) into $1 with the CMake arguments after it.
build_peltrak() {
  local dir="$1"
  shift
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELTRAK_TESTS=OFF "$@" \
    >"$scratch/cmake.log" 2>&1 || ! cmake --build "$dir" --parallel 8 >>"$scratch/cmake.log" 2>&1
  then
    cat "$scratch/cmake.log" >&2
    exit 1
  fi
}

# Builds peltrak, its one-thread copy, the log generator, the C splitter and the floors.
build_programs() {
  build_peltrak "$build"
  build_peltrak "$build-one" -DPELTRAK_WRITERS=0
  g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$build/gen_log" "$root/bench/gen_log.cc"
  local program
  for program in split_floor files_floor lines_floor rusage; do
    cc -std=c11 -O2 -Wall -Wextra -Wpedantic -pthread -o "$build/$program" \
      "$root/bench/$program.c"
  done
  # -O3: the scan is a loop the compiler vectorises only there.
  cc -std=c11 -O3 -Wall -Wextra -Wpedantic -pthread -o "$build/scan_floor" \
    "$root/bench/scan_floor.c"
}

build_programs
peltrak="${with:-$build/peltrak}"
one_thread="$build-one/peltrak"
gen="$build/gen_log"
# GNU time where it is installed, else bench/rusage.c: "user system peak-KiB" into a file.
if [ -x /usr/bin/time ]; then
  usage_of=(/usr/bin/time -f '%U %S %M' -o)
else
  usage_of=("$build/rusage")
fi

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The largest of the numbers given as arguments.
largest() { printf '%s\n' "$@" | sort -g | tail -1; }

# $1 / $2 with two decimals; "-" when $2 is zero (a time below the clock's 10 ms).
ratio() {
  if [ "$(echo "$2 == 0" | bc)" = 1 ]; then echo -; else printf '%.2f' "$(echo "$1 / $2" | bc -l)"; fi
}

# Deletes what a run of any program left in directory $1, keeping the log and unrelated files.
clean_outputs() {
  find "$1" -maxdepth 1 -type f \( -name '*.ish' -o -name '*.is[0-9]' -o -name '*.i[0-9][0-9]' \
    -o -name 'OUT.TXT' -o -name 'COPY' -o -name 'console.out' -o -name 'console.err' \
    -o -name 'usage.txt' -o -name '.floor-*' -o -name '.peltrak-*' \) -delete
}

# The outputs in directory $1 as "SIZE NAME" lines, the largest first (the remainder).
list_outputs() {
  (cd "$1" && find . -maxdepth 1 -type f \( -name '*.ish' -o -name '*.is[0-9]' \
    -o -name '*.i[0-9][0-9]' -o -name OUT.TXT \) -printf '%s %f\n') | sort -k1,1nr -k2
}

# Runs program $2 (a name of the list at the top) in directory $1 once the disk has the
# earlier outputs; prints its wall time, its processor time (user + system) and its peak
# memory in KiB. $files is the list of the files of peltrak's run on this log.
measure() {
  local dir="$1" program="$2" start end user sys rss command=() input=/dev/null
  case "$program" in
    dd) command=(dd if=LOG.TXT of=COPY bs=128K status=none) ;;
    scan) command=("$build/scan_floor" LOG.TXT COPY) ;;
    splitter) command=("$build/split_floor" LOG.TXT OUT.TXT) ;;
    peltrak) command=("$peltrak" LOG.TXT OUT.TXT) ;;
    one_thread) command=("$one_thread" LOG.TXT OUT.TXT) ;;
    files_1) command=("$build/files_floor" --threads 1) input="$files" ;;
    files_4 | replace_4) command=("$build/files_floor" --threads 4) input="$files" ;;
    replace_4_over | replace_4_truncate)
      command=("$build/files_floor" --threads 4 --replace "${program#replace_4_}") input="$files"
      ;;
    lines_4) command=("$build/lines_floor" --threads 4 LOG.TXT OUT.TXT) input="$files" ;;
    lines_[02]) command=("$build/lines_floor" --threads "${program#lines_}" LOG.TXT OUT.TXT) input="$files" ;;
    writers_*) command=("$root/build-bench-${program/_/}/peltrak" LOG.TXT OUT.TXT) ;;
  esac
  sync
  start=$EPOCHREALTIME
  (cd "$dir" && "${usage_of[@]}" usage.txt "${command[@]}" <"$input" >console.out 2>console.err)
  end=$EPOCHREALTIME
  read -r user sys rss <"$dir/usage.txt"
  echo "$(echo "$end - $start" | bc -l) $(echo "$user + $sys" | bc -l) $rss"
}

# Fails unless program $2 made in directory $1 the files of peltrak's run, names and sizes.
check_files() {
  if ! list_outputs "$1" | cmp -s - "$files"; then
    echo "bench: $2 made other files than peltrak in $1" >&2
    list_outputs "$1" | diff - "$files" | head -5 >&2
    exit 1
  fi
}

# Makes directory $1 holding a log made by gen_log with the arguments after $1, runs peltrak
# on it once and keeps the list of its files in $1/files.txt; its outputs are deleted.
make_log() {
  local dir="$1"
  shift
  mkdir -p "$dir"
  "$gen" "$@" "$dir/LOG.TXT"
  (cd "$dir" && "$peltrak" LOG.TXT OUT.TXT >console.out 2>console.err)
  list_outputs "$dir" >"$dir/files.txt"
  clean_outputs "$dir"
}

# The folder in which program $3 runs on log $1 measured in $2, as alternate says.
folder_of() {
  if [ "$2" = clean ]; then echo "$scratch/$1/shared"; else echo "$scratch/$1/$3"; fi
}

# Prints, for log $1 measured in $2 ("clean": every run on a folder without outputs;
# "rerun": every run over the outputs of its last one), the medians of the programs after
# $2 alternated $rounds times after a warm-up round. Where a folder's files lie on the disk
# can change a run's time by a quarter, so with "clean" every program runs in the one folder
# $scratch/$1/shared; a rerun needs its own outputs, so each program then runs in a folder
# $scratch/$1/PROGRAM of its own. The folders share the log. Each program's figures are
# printed as $1_PROGRAM_s (wall time), $1_PROGRAM_cpu_s and $1_PROGRAM_rss_kib, and also
# left in wall[], cpu[] and rss[].
alternate() {
  local log="$1" how="$2" program dir round w c r
  shift 2
  files="$scratch/$log/files.txt"
  wall=() cpu=() rss=()
  for program in "$@"; do
    dir=$(folder_of "$log" "$how" "$program")
    mkdir -p "$dir"
    ln -f "$scratch/$log/LOG.TXT" "$dir/LOG.TXT"
    if [ "$how" = rerun ]; then measure "$dir" "$program" >/dev/null; fi
  done
  for ((round = -1; round < rounds; round++)); do
    for program in "$@"; do
      dir=$(folder_of "$log" "$how" "$program")
      read -r w c r <<<"$(measure "$dir" "$program")"
      if [ "$round" != -1 ]; then
        wall[$program]+=" $w" cpu[$program]+=" $c" rss[$program]+=" $r"
      elif [ "$program" != dd ] && [ "$program" != splitter ] && [ "$program" != scan ]; then
        check_files "$dir" "$program"
      fi
      if [ "$how" = clean ]; then clean_outputs "$dir"; fi
    done
  done
  for program in "$@"; do
    # shellcheck disable=SC2086 # the lists are numbers separated by blanks
    wall[$program]=$(median ${wall[$program]}) cpu[$program]=$(median ${cpu[$program]}) \
      rss[$program]=$(largest ${rss[$program]})
    printf '%s_%s_s: %.3f\n' "$log" "$program" "${wall[$program]}"
    printf '%s_%s_cpu_s: %.2f\n' "$log" "$program" "${cpu[$program]}"
    printf '%s_%s_rss_kib: %s\n' "$log" "$program" "${rss[$program]}"
  done
}
declare -A wall cpu rss

# Prints the figure "ratio_$1: ($2 / $3)" and, when $4 is given, its target "ratio_$1_max: $4".
print_ratio() {
  echo "ratio_$1: $(ratio "$2" "$3")"
  [ -z "${4:-}" ] || echo "ratio_$1_max: $4"
}

# The processor time of peltrak over that of its one-thread copy on log $1.
print_cpu_ratio() {
  print_ratio "$1_cpu_peltrak_to_one_thread" "${cpu[peltrak]}" "${cpu[one_thread]}" 1.20
}

# 1. The outputs for the fixed 50 MB log, of both builds, against the recorded checksums.
check_outputs() {
  local dir="$scratch/check" bin
  for bin in "$peltrak" "$one_thread"; do
    mkdir -p "$dir"
    "$gen" --seed 50 --size 50M "$dir/LOG.TXT"
    (cd "$dir" && "$bin" LOG.TXT OUT.TXT >console.out && find . -type f -printf '%P\n' \
      | LC_ALL=C sort | xargs sha256sum) >"$scratch/checksums.txt"
    if [ "$record" = 1 ]; then
      cp "$scratch/checksums.txt" "$root/bench/checksums.txt"
      echo "checksums: recorded"
      rm -rf "$dir"
      return
    elif ! cmp -s "$scratch/checksums.txt" "$root/bench/checksums.txt"; then
      echo "checksums: MISMATCH ($bin)"
      diff "$root/bench/checksums.txt" "$scratch/checksums.txt" | head -20 >&2
      exit 1
    fi
    rm -rf "$dir"
  done
  echo "checksums: ok"
}

# 2. The sparse log, at full size and at 10 MB: against dd and the same files; memory.
measure_sparse() {
  local big="sparse_$big_size" small="sparse_$small_size" small_rss
  make_log "$scratch/$small" --seed 10 --size "$small_size" --postings "$small_sparse_postings" \
    --lines 100-1740
  alternate "$small" clean peltrak one_thread
  print_cpu_ratio "$small"
  small_rss=${rss[peltrak]}
  rm -rf "${scratch:?}/$small"
  make_log "$scratch/$big" --seed 1 --size "$big_size" --postings "$sparse_postings" \
    --lines 100-1740
  echo "${big}_files: $(wc -l <"$scratch/$big/files.txt")"
  alternate "$big" clean dd scan peltrak one_thread files_1 files_4 lines_4 lines_0 lines_2
  print_ratio "${big}_peltrak_to_dd" "${wall[peltrak]}" "${wall[dd]}" 1.00
  print_ratio "${big}_peltrak_to_scan" "${wall[peltrak]}" "${wall[scan]}" 1.10
  print_ratio "${big}_scan_to_dd" "${wall[scan]}" "${wall[dd]}"
  print_ratio "${big}_peltrak_to_files_4" "${wall[peltrak]}" "${wall[files_4]}" 1.20
  print_ratio "${big}_lines_4_to_dd" "${wall[lines_4]}" "${wall[dd]}"
  print_ratio "${big}_files_4_to_dd" "${wall[files_4]}" "${wall[dd]}"
  print_cpu_ratio "$big"
  print_ratio "${big}_cpu_lines_2_to_lines_0" "${cpu[lines_2]}" "${cpu[lines_0]}"
  echo "peak_rss_${big}_kib: ${rss[peltrak]}"
  echo "peak_rss_${big}_kib_max: 8192"
  echo "peak_rss_${small}_kib: $small_rss"
  echo "peak_rss_growth_${small}_to_${big}_kib: $((rss[peltrak] - small_rss))"
  echo "peak_rss_growth_${small}_to_${big}_kib_max: 1024"
  rm -rf "${scratch:?}/$big"
}

# 3. The dense log: against its floors and the C splitter, which must make the same ish
# files; then a rerun over the outputs of each program.
measure_dense() {
  local log="dense_$big_size" rerun="rerun_$big_size"
  make_log "$scratch/$log" --seed 2 --size "$big_size" --postings "$dense_postings" \
    --lines 5-40 --simple
  echo "${log}_files: $(wc -l <"$scratch/$log/files.txt")"
  mkdir -p "$scratch/$log/splitter"
  ln -f "$scratch/$log/LOG.TXT" "$scratch/$log/splitter/LOG.TXT"
  measure "$scratch/$log/splitter" splitter >/dev/null
  if ! list_outputs "$scratch/$log/splitter" | grep -v ' OUT.TXT$' \
    | cmp -s - <(grep -v ' OUT.TXT$' "$scratch/$log/files.txt"); then
    echo "bench: peltrak and the C splitter made different ish files" >&2
    exit 1
  fi
  if wanted dense; then
    alternate "$log" clean dd splitter peltrak one_thread files_1 files_4 lines_4
    print_ratio "${log}_peltrak_to_files_4" "${wall[peltrak]}" "${wall[files_4]}" 1.20
    print_ratio "${log}_peltrak_to_splitter" "${wall[peltrak]}" "${wall[splitter]}" 0.90
    print_ratio "${log}_lines_4_to_files_4" "${wall[lines_4]}" "${wall[files_4]}"
    print_cpu_ratio "$log"
    echo "peak_rss_${log}_kib: ${rss[peltrak]}"
  fi
  if ! wanted rerun; then
    rm -rf "${scratch:?}/$log"
    return
  fi
  mv "$scratch/$log" "$scratch/$rerun"
  alternate "$rerun" rerun dd peltrak one_thread replace_4
  print_ratio "${rerun}_peltrak_to_replace_4" "${wall[peltrak]}" "${wall[replace_4]}" 1.20
  print_cpu_ratio "$rerun"
  rm -rf "${scratch:?}/$rerun"
}

# 4. The dense log in which every name is posted three times (files .ish, .is2 and .is3).
measure_thrice() {
  local log="thrice_$big_size"
  make_log "$scratch/$log" --seed 3 --size "$big_size" --postings "$dense_postings" \
    --lines 5-40 --simple --repeat 3
  echo "${log}_files: $(wc -l <"$scratch/$log/files.txt")"
  alternate "$log" clean dd peltrak one_thread files_4 lines_4
  print_ratio "${log}_peltrak_to_files_4" "${wall[peltrak]}" "${wall[files_4]}" 1.20
  print_cpu_ratio "$log"
  rm -rf "${scratch:?}/$log"
}

# Median wall time of peltrak over a log of $1 postings in a directory of $unrelated other
# files.
time_postings() {
  local log="postings$1" dir
  dir="$scratch/$log"
  mkdir -p "$dir/shared"
  (cd "$dir/shared" && seq -f 'unrelated%05g.dat' "$unrelated" | xargs touch)
  make_log "$dir" --seed 7 --postings "$1"
  alternate "$log" clean peltrak >/dev/null
  echo "${wall[peltrak]}"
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

# How many writers pay: peltrak built with each writer count, alternated on the sparse and
# the dense log with the same files made on four threads, whose time tells the state the
# machine was in (it swings within minutes, and more writers pay in one state and cost in
# another).
measure_writers() {
  local n programs=() log
  for n in 0 1 2 3 4 6 8; do
    build_peltrak "$root/build-bench-writers$n" "-DPELTRAK_WRITERS=$n"
    programs+=("writers_$n")
  done
  programs+=(files_4)
  make_log "$scratch/sparse_$big_size" --seed 1 --size "$big_size" \
    --postings "$sparse_postings" --lines 100-1740
  make_log "$scratch/dense_$big_size" --seed 2 --size "$big_size" \
    --postings "$dense_postings" --lines 5-40 --simple
  for log in "sparse_$big_size" "dense_$big_size"; do
    alternate "$log" clean "${programs[@]}"
    rm -rf "${scratch:?}/$log"
  done
}

# The three ways of replacing the files of a rerun, on four threads.
measure_replace_variants() {
  local log="rerun_100M"
  [ "$quick" = 1 ] && log="rerun_6M"
  make_log "$scratch/$log" --seed 4 --size "${log#rerun_}" --postings "$dense_postings" \
    --lines 5-12 --simple
  echo "${log}_files: $(wc -l <"$scratch/$log/files.txt")"
  alternate "$log" rerun replace_4 replace_4_over replace_4_truncate
  rm -rf "${scratch:?}/$log"
}

check_outputs
if [ "$record" = 1 ]; then exit 0; fi
if [ "$writers" = 1 ]; then
  measure_writers
  exit 0
fi
if [ "$variants" = 1 ]; then
  measure_replace_variants
  exit 0
fi
if wanted sparse; then measure_sparse; fi
if wanted dense || wanted rerun; then measure_dense; fi
if wanted thrice; then measure_thrice; fi
if wanted postings; then measure_postings; fi
