#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and measures.
#   ./bench.sh                  all four parts below, in turn
#   ./bench.sh --timings        the module against the bare loop, timed (3 repetitions, medians)
#   ./bench.sh --count          instructions per input byte under callgrind (deterministic)
#   ./bench.sh --converter      ewp4 against iconv, and each ewp4 command's peak memory;
#                               the reading index on a 10-million-paragraph document
#   ./bench.sh --converter-index  that last part alone
#   ./bench.sh --fuzz           the fuzz target's executions per second (clang build)
#   ./bench.sh --benchmark_filter='module/plain'   any Google Benchmark options (timings)
# EWP4_CONVERTER_RUNS (default 9) sets the alternating runs of --converter,
# EWP4_FUZZ_BENCH_SECONDS (default 20) the fuzzing time of --fuzz.
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev valgrind time

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_BENCH=ON \
  -DEWP4_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${EWP4_JOBS:-6}" --target ewp4_bench ewp4_bench_count \
  ewp4_bench_write_document ewp4_cli ewp4_long_sample

timings() {
  echo "== timings"
  if [ $# -eq 0 ]; then
    set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  fi
  "$build/bench/ewp4_bench" "$@"
}

# Instructions of one whole pass (open, section, read; the routines and the
# host's copy into the buffer included) over the bytes of the document.
instructions_per_byte() {  # module|bare_loop DOCUMENT light|recording
  local out
  out=$(mktemp)
  local printed
  printed=$(valgrind --tool=callgrind --toggle-collect=ewp4_counted_pass \
    --callgrind-out-file="$out" "$build/bench/ewp4_bench_count" "$@" 2>/dev/null)
  local instructions
  instructions=$(sed -n 's/^summary: //p' "$out")
  rm -f "$out"
  awk -v i="$instructions" -v b="${printed%% *}" 'BEGIN { printf "%.1f", i / b }'
}

count() {
  echo "== instructions per input byte (callgrind)"
  printf '%-12s %-10s %8s %10s %8s\n' document routines module "bare loop" target
  local document weight target module bare verdict
  for document in plain code_dense paragraphs; do
    for weight in light recording; do
      case $document/$weight in
        plain/light) target=15 ;;
        code_dense/light) target=22 ;;
        *) target=- ;;
      esac
      module=$(instructions_per_byte module "$document" "$weight")
      bare=$(instructions_per_byte bare_loop "$document" "$weight")
      verdict=""
      if [ "$target" != - ] && awk -v m="$module" -v t="$target" 'BEGIN { exit !(m > t) }'; then
        verdict="  ABOVE TARGET"
      fi
      printf '%-12s %-10s %8s %10s %8s%s\n' "$document" "$weight" "$module" "$bare" "$target" \
        "$verdict"
    done
  done
}

# The converter's commands, as its help lists them (help itself converts nothing).
converter_commands() {
  "$build/ewp4" --help | sed -n '/^Commands:/,/^$/p' | awk '/^  [a-z]/ && $1 != "help" { print $1 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

seconds_of() {  # command...: wall time of one run, output discarded
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

converter() {
  echo "== converter"
  local long=$build/samples/long.ewp big=$build/samples/big.ewp
  [ -f "$big" ] || "$build/bench/ewp4_bench_write_document" paragraphs 25 "$big"
  local commands
  mapfile -t commands < <(converter_commands)
  local runs=${EWP4_CONVERTER_RUNS:-9}
  local scratch
  scratch=$(mktemp -d)
  local file name
  for file in "$long" "$big"; do
    echo "-- $(basename "$file"), $(($(stat -c %s "$file") / 1024)) KiB: median wall time of $runs" \
      "alternating runs, output to /dev/null"
    # In turn, so a busy machine slows every command alike.
    for ((run = 0; run < runs; ++run)); do
      seconds_of iconv -f CP437 -t UTF-8 "$file" >>"$scratch/iconv"
      for name in "${commands[@]}"; do
        [ "$name" = info ] && continue
        seconds_of "$build/ewp4" "$name" --fields placeholder "$file" >>"$scratch/$name"
      done
    done
    local base
    base=$(median <"$scratch/iconv")
    printf '  %-28s %8s s\n' "iconv -f CP437 -t UTF-8" "$base"
    for name in "${commands[@]}"; do
      [ -f "$scratch/$name" ] || continue
      local seconds
      seconds=$(median <"$scratch/$name")
      printf '  %-28s %8s s  %5.1f x iconv\n' "ewp4 $name" "$seconds" \
        "$(awk -v a="$seconds" -v b="$base" 'BEGIN { print a / b }')"
    done
    rm -f "$scratch"/*
    echo "-- $(basename "$file"): peak memory (maximum resident set)"
    for name in "${commands[@]}"; do
      local args=("$name")
      [ "$name" != info ] && args+=(--fields placeholder)
      local kb
      kb=$(/usr/bin/time -f %M "$build/ewp4" "${args[@]}" "$file" 2>&1 >/dev/null | tail -1)
      printf '  %-28s %8.1f MB\n' "ewp4 $name" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
    done
  done
  rm -rf "$scratch"
  converter_index
}

time_and_memory() {  # label command...: one run's wall time and peak memory
  local label=$1 figures
  shift
  figures=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1)
  printf '  %-28s %8s s %8.1f MB (/usr/bin/time)\n' "$label" "${figures%% *}" \
    "$(awk -v k="${figures##* }" 'BEGIN { print k / 1024 }')"
}

# A range at the end of a 10-million-paragraph document of short lines:
# read from the start, with its index built on the way, and with the index
# reused. Targets: the index at most 10 % of the document, its reuse at
# least 5 times faster than reading from the start.
converter_index() {
  local lines=$build/samples/lines.ewp
  [ -f "$lines" ] || "$build/bench/ewp4_bench_write_document" lines 10000000 "$lines"
  local runs=${EWP4_CONVERTER_RUNS:-9}
  local scratch
  scratch=$(mktemp -d)
  local range=(text --fields placeholder --paragraphs 9999990-)
  local index=$scratch/lines.idx
  echo "-- $(basename "$lines"), 10000000 paragraphs, $(($(stat -c %s "$lines") / 1024)) KiB:" \
    "ewp4 ${range[*]}, median wall time of $runs alternating runs; /usr/bin/time of one"
  time_and_memory "from the start" "$build/ewp4" "${range[@]}" "$lines"
  time_and_memory "building the index" "$build/ewp4" "${range[@]}" --index "$index" "$lines"
  time_and_memory "reusing the index" "$build/ewp4" "${range[@]}" --index "$index" "$lines"
  for ((run = 0; run < runs; ++run)); do
    seconds_of "$build/ewp4" "${range[@]}" "$lines" >>"$scratch/start"
    seconds_of "$build/ewp4" "${range[@]}" --index "$index" "$lines" >>"$scratch/reuse"
  done
  local start reuse size document
  start=$(median <"$scratch/start")
  reuse=$(median <"$scratch/reuse")
  size=$(stat -c %s "$index")
  document=$(stat -c %s "$lines")
  awk -v s="$start" -v r="$reuse" -v i="$size" -v d="$document" 'BEGIN {
    printf "  %-28s %8s s\n  %-28s %8s s  %5.1f x faster%s\n", "from the start, median", s,
      "reusing the index, median", r, s / r, (s / r < 5 ? "  BELOW TARGET" : "")
    printf "  %-28s %8d bytes %5.2f %% of the document%s\n", "index", i, 100 * i / d,
      (i > d / 10 ? "  ABOVE TARGET" : "")
  }'
  rm -rf "$scratch"
}

# libFuzzer's own figure over a fixed time, from the committed corpus, on
# inputs of at most 600 bytes.
fuzz() {
  echo "== fuzz target"
  ensure_packages clang libclang-rt-14-dev
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DEWP4_BUILD_FUZZ=ON -DEWP4_BUILD_TESTS=OFF -DEWP4_BUILD_HOST=OFF >/dev/null
  cmake --build build/fuzz -j "${EWP4_JOBS:-6}" --target ewp4_fuzz_reader
  local scratch
  scratch=$(mktemp -d)
  build/fuzz/fuzz/ewp4_fuzz_reader -max_total_time="${EWP4_FUZZ_BENCH_SECONDS:-20}" \
    -max_len=600 -timeout=10 -rss_limit_mb=2048 -dict=fuzz/ewp4.dict -print_final_stats=1 \
    "$scratch" fuzz/corpus 2>&1 | grep -E '^stat::(number_of_executed_units|average_exec_per_sec)'
  rm -rf "$scratch"
}

case "${1:-}" in
  "") timings; count; converter; fuzz ;;
  --timings) shift; timings "$@" ;;
  --count) count ;;
  --converter) converter ;;
  --converter-index) converter_index ;;
  --fuzz) fuzz ;;
  *) timings "$@" ;;
esac
