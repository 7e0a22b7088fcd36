#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and measures.
#   ./bench.sh                  all the parts below, in turn
#   ./bench.sh --timings        the module against the bare loop, timed (3 repetitions, medians)
#   ./bench.sh --count          instructions per input byte under callgrind (deterministic)
#   ./bench.sh --converter      ewp4 against iconv, and each ewp4 command's peak memory;
#                               the reading index on a 10-million-paragraph document
#   ./bench.sh --converter-index  that last part alone
#   ./bench.sh --one-paragraph  the one-paragraph documents alone
#   ./bench.sh --fuzz           the fuzz target's executions per second (clang build)
#   ./bench.sh --serve          ewp4 serve under wrk against ewp4 text run once per document
#   ./bench.sh --benchmark_filter='module/plain'   any Google Benchmark options (timings)
# EWP4_CONVERTER_RUNS (default 9) sets the alternating runs of --converter,
# EWP4_FUZZ_BENCH_SECONDS (default 20) the fuzzing time of --fuzz.
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev valgrind time unzip

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_BENCH=ON \
  -DEWP4_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${EWP4_JOBS:-6}" --target ewp4_bench ewp4_bench_count \
  ewp4_bench_write_document ewp4_bench_write_one_paragraph ewp4_cli ewp4_long_sample
# The office formats' library, where this build has it.
cmake --build "$build" -j "${EWP4_JOBS:-6}" --target ewp4_office 2>/dev/null || true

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
        plain/light) target=13.5 ;;
        code_dense/light) target=17 ;;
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

# The converter's commands, as its help lists them (help converts nothing,
# serve has its own part below).
converter_commands() {
  "$build/ewp4" --help | sed -n '/^Commands:/,/^$/p' |
    awk '/^  [a-z]/ && $1 != "help" && $1 != "serve" { print $1 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

seconds_of() {  # command...: wall time of one run, output discarded
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

converter() {
  echo "== converter"
  local long=$build/samples/long.ewp big=$build/samples/big.ewp plain=$build/samples/plain.ewp
  [ -f "$big" ] || "$build/bench/ewp4_bench_write_document" paragraphs 25 "$big"
  # 27 MiB of prose paragraphs of 3 to 8 lines, no rulers.
  [ -f "$plain" ] || "$build/bench/ewp4_bench_write_document" plain 27 "$plain"
  local commands
  mapfile -t commands < <(converter_commands)
  local runs=${EWP4_CONVERTER_RUNS:-9}
  local scratch
  scratch=$(mktemp -d)
  local file name
  for file in "$long" "$big" "$plain"; do
    # The targets of ewp4 text against iconv (none on the stress document).
    local target=-
    case $file in
      "$long") target=1.5 ;;
      "$plain") target=2 ;;
    esac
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
      awk -v n="ewp4 $name" -v a="$seconds" -v b="$base" -v t="$([ "$name" = text ] && echo "$target" || echo -)" \
        'BEGIN { r = a / b; v = t == "-" ? "" : (r <= t ? "  BELOW TARGET " : "  ABOVE TARGET ") t " x"
                 printf "  %-28s %8s s  %5.2f x iconv%s\n", n, a, r, v }'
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
    if [[ " ${commands[*]} " == *" docx "* ]]; then
      "$build/ewp4" docx --fields placeholder -o "$scratch/out.docx" "$file"
      local xml
      xml=$(unzip -l "$scratch/out.docx" | awk '$4 == "word/document.xml" { print $1 }')
      printf '  %-28s %8.1f MB  %5.2f x the input\n' "DOCX word/document.xml" \
        "$(awk -v b="$xml" 'BEGIN { print b / 1048576 }')" \
        "$(awk -v b="$xml" -v i="$(stat -c %s "$file")" 'BEGIN { print b / i }')"
      rm -f "$scratch/out.docx"
    fi
  done
  one_paragraph "$scratch" "${commands[@]}"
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

# Documents that are one paragraph (EWP4_ONE_PARAGRAPH_MB, default 200 MB)
# of words, of tabs and of attribute changes: each command's peak memory,
# time and exit status, one run, under a 1 GB address-space limit; then its
# time per input byte, output to /dev/null as for the long sample, against
# the long sample's (median of EWP4_CONVERTER_RUNS). Target: at most 2 x.
one_paragraph() {
  local scratch=$1; shift
  local mb=${EWP4_ONE_PARAGRAPH_MB:-200} shape name
  local long=$build/samples/long.ewp runs=${EWP4_CONVERTER_RUNS:-9}
  local -A longPerByte
  for name in "$@"; do
    [ "$name" = info ] && continue
    local run
    for ((run = 0; run < runs; ++run)); do
      seconds_of "$build/ewp4" "$name" --fields placeholder "$long"
    done >"$scratch/long-$name"
    longPerByte[$name]=$(median <"$scratch/long-$name" |
      awk -v b="$(stat -c %s "$long")" '{ printf "%.1f", $1 * 1e9 / b }')
    rm -f "$scratch/long-$name"
  done
  for shape in plain tabs attributes; do
    local file=$build/samples/one-$shape-$mb.ewp
    [ -f "$file" ] || "$build/bench/ewp4_bench_write_one_paragraph" "$shape" "$mb" "$file"
    echo "-- one paragraph of $mb MB, $shape: peak memory, wall time, exit status;" \
      "ns per input byte (output to /dev/null) against the long sample's"
    for name in "$@"; do
      local args=("$name")
      [ "$name" != info ] && args+=(--fields placeholder -o "$scratch/out")
      local status=0
      (ulimit -v 1048576 && /usr/bin/time -o "$scratch/time" -f '%M %e' "$build/ewp4" "${args[@]}" \
        "$file" >/dev/null 2>&1) || status=$?
      read -r kb seconds < <(tail -1 "$scratch/time") || true
      rm -f "$scratch/out"
      local perByte=""
      if [ "$name" != info ]; then
        sync  # the run before wrote up to 10 GB: its write-back is not this run's time
        perByte=$(seconds_of "$build/ewp4" "$name" --fields placeholder "$file" |
          awk -v b="$(stat -c %s "$file")" -v l="${longPerByte[$name]}" '{
            n = $1 * 1e9 / b
            printf "%6.1f ns/B  %4.1f x long (%s)%s", n, n / l, l, (n > 2 * l ? "  ABOVE TARGET" : "")
          }')
      fi
      printf '  %-28s %8.1f MB %8s s  exit %s  %s\n' "ewp4 $name" \
        "$(awk -v k="${kb:-0}" 'BEGIN { print k / 1024 }')" "${seconds:-?}" "$status" "$perByte"
    done
  done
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

# wrk on ewp4 serve: 64 connections for EWP4_SERVE_SECONDS (default 30) on
# the letter and on the long sample; then the same documents converted by
# `ewp4 text` once each, 64 at a time, for comparison.
serve() {
  echo "== service"
  ensure_packages wrk libmicrohttpd-dev
  cmake --build "$build" -j "${EWP4_JOBS:-6}" --target ewp4_cli ewp4_long_sample ewp4_office
  local seconds=${EWP4_SERVE_SECONDS:-30} connections=64
  local scratch
  scratch=$(mktemp -d)
  "$build/ewp4" serve --listen 127.0.0.1:0 --log /dev/null 2>"$scratch/serve.err" &
  local pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$scratch/serve.err")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$scratch/serve.err"; kill "$pid"; exit 1; }
  echo "-- ewp4 serve ($(nproc) threads), wrk -c $connections -t 8 -d ${seconds}s, POST /convert/text"
  local document
  for document in samples/letter.ewp "$build/samples/long.ewp"; do
    EWP4_BENCH_DOCUMENT=$document EWP4_BENCH_PATH=/convert/text?fields=placeholder \
      wrk -c "$connections" -t 8 -d "${seconds}s" --latency -s bench/serve_post.lua \
      "http://127.0.0.1:$port" >"$scratch/wrk"
    awk -v doc="$(basename "$document")" '
      /Requests\/sec:/ { rate = $2 }
      $1 == "50%" { p50 = $2 } $1 == "99%" { p99 = $2 }
      /requests in/ { total = $1 }
      /Non-2xx/ { bad = $NF } /Socket errors/ { sock = $0 }
      END { printf "  %-10s %10s req/s  p50 %8s  p99 %8s  %s requests, non-2xx %s%s\n",
                   doc, rate, p50, p99, total, bad == "" ? 0 : bad, sock == "" ? "" : ", " sock }
    ' "$scratch/wrk"
  done
  local peak
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  printf '  server peak memory (VmHWM) %.1f MB\n' "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"

  echo "-- ewp4 text once per document, $connections at a time"
  local count start elapsed
  for document in samples/letter.ewp "$build/samples/long.ewp"; do
    count=2000
    [ "$document" = samples/letter.ewp ] || count=256
    start=$EPOCHREALTIME
    seq "$count" | xargs -P "$connections" -I{} "$build/ewp4" text --fields placeholder \
      "$document" -o /dev/null
    elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    awk -v doc="$(basename "$document")" -v n="$count" -v t="$elapsed" -v c="$connections" \
      'BEGIN { printf "  %-10s %10.1f docs/s  %.1f ms per document (%d documents in %.2f s)\n",
               doc, n / t, 1000 * t * c / n, n, t }'
  done
  rm -rf "$scratch"
}

case "${1:-}" in
  "") timings; count; converter; fuzz; serve ;;
  --timings) shift; timings "$@" ;;
  --count) count ;;
  --converter) converter ;;
  --converter-index) converter_index ;;
  --one-paragraph)
    mapfile -t commands < <(converter_commands)
    scratch=$(mktemp -d)
    one_paragraph "$scratch" "${commands[@]}"
    rm -rf "$scratch"
    ;;
  --fuzz) fuzz ;;
  --serve) serve ;;
  *) timings "$@" ;;
esac
