#!/usr/bin/env bash
# Compares the module's output calls of two builds, call for call: the
# `ewp4 raw` trace (with its errors and exit status) of every input under
# buffers of 1, 2 and 64 KB. For a change that must leave every output call
# as it was.
#   bench/compare_traces.sh BASE_EWP4 NEW_EWP4 [DIR...]
# Each ewp4 loads the module beside it. The inputs: every file of
# fuzz/corpus, fuzz/regressions and each DIR (say, what a short fuzz run
# grew), as it is and without its first 16 bytes (the fuzz control block);
# samples/*.ewp; and, from NEW_EWP4's build folder, the long sample and the
# three benchmark shapes (4 MiB each) when that build has them.
# Prints the inputs that differ, each marked "damaged" when NEW_EWP4 reports
# it so (a change meant for damaged inputs only shows as no unmarked line),
# and exits 1 if any does.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BASE_EWP4 NEW_EWP4 [DIR...]" >&2
  exit 2
fi
base=$1 new=$2
shift 2
for ewp4 in "$base" "$new"; do
  [ -x "$ewp4" ] || { echo "$0: $ewp4: not an executable" >&2; exit 2; }
done
cd "$(dirname "$0")/.."
build=$(dirname "$new")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/in"

inputs=()
add_fuzz_inputs() {  # DIR: each file as it is, and without the control block
  local file stripped
  for file in "$1"/*; do
    [ -f "$file" ] || continue
    inputs+=("$file")
    stripped=$scratch/in/$(basename "$1")-$(basename "$file").body
    tail -c +17 "$file" >"$stripped"
    inputs+=("$stripped")
  done
}
add_fuzz_inputs fuzz/corpus
add_fuzz_inputs fuzz/regressions
for dir in "$@"; do add_fuzz_inputs "$dir"; done
inputs+=(samples/*.ewp)
if [ -f "$build/samples/long.ewp" ]; then
  inputs+=("$build/samples/long.ewp")
else
  echo "note: no $build/samples/long.ewp (target ewp4_long_sample): not compared"
fi
if [ -x "$build/bench/ewp4_bench_write_document" ]; then
  for shape in plain code_dense paragraphs; do
    "$build/bench/ewp4_bench_write_document" "$shape" 4 "$scratch/in/$shape.ewp"
    inputs+=("$scratch/in/$shape.ewp")
  done
else
  echo "note: no $build/bench/ewp4_bench_write_document (-DEWP4_BUILD_BENCH=ON):" \
    "the benchmark shapes are not compared"
fi

trace() {  # EWP4 KB FILE OUT: the trace, then the errors and the exit status
  local status=0
  "$1" raw --quiet --buffer-kb "$2" "$3" >"$4" 2>"$4.err" || status=$?
  echo "exit $status" >>"$4.err"
}

compared=0 differing=0 damaged=0
for file in "${inputs[@]}"; do
  for kb in 1 2 64; do
    trace "$base" "$kb" "$file" "$scratch/base"
    trace "$new" "$kb" "$file" "$scratch/new"
    compared=$((compared + 1))
    if ! cmp -s "$scratch/base" "$scratch/new" || ! cmp -s "$scratch/base.err" "$scratch/new.err"
    then
      if grep -q "damaged" "$scratch/new.err"; then
        echo "differs (damaged): $file (--buffer-kb $kb)"
        damaged=$((damaged + 1))
      else
        echo "differs: $file (--buffer-kb $kb)"
      fi
      differing=$((differing + 1))
    fi
  done
done
echo "$compared traces of ${#inputs[@]} inputs compared, $differing differ" \
  "($damaged of them on inputs the new build reports damaged)"
[ "$differing" -eq 0 ]
