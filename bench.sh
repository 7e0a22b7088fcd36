#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them.
#   ./bench.sh                                   every benchmark, 3 repetitions, medians
#   ./bench.sh --benchmark_filter='module/plain'   any Google Benchmark options instead
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target ewp4_bench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi
exec build/bench/bench/ewp4_bench "$@"
