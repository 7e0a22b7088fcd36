#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what is missing first.
#   ./test.sh            all suites
#   EWP4_JOBS=4 ./test.sh
#   EWP4_FUZZ_SECONDS=30 ./test.sh   shorter fuzzing (default 120 s)
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev valgrind chromium pkg-config \
  g++-mingw-w64-x86-64 googletest wine wine64 \
  libcli11-dev nlohmann-json3-dev python3 help2man man-db file shared-mime-info bsdutils zsh

jobs=${EWP4_JOBS:-$(nproc)}

echo "== clang-format"
ensure_packages clang-format
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

suite() {  # suite <build dir> <cmake options...>
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

# The benchmarks are built here (so they keep building) but run only by ./bench.sh.
suite build/linux -DEWP4_BUILD_BENCH=ON
suite build/linux-asan -DEWP4_SANITIZE=ON
# The unit suite once more under valgrind memcheck: any error or leak fails.
echo "== valgrind: unit suite"
valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  build/linux/tests/ewp4_unit_tests --gtest_brief=1
# The fuzz target (clang, ASan, UBSan) for a bounded time from the committed
# corpus; new inputs go to a scratch directory, a crash fails the run and is
# kept there (turn it into a regression test).
echo "== fuzz: build/fuzz"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DEWP4_BUILD_FUZZ=ON -DEWP4_BUILD_TESTS=OFF -DEWP4_BUILD_HOST=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target ewp4_fuzz_reader
fuzz_scratch=$(mktemp -d)
build/fuzz/fuzz/ewp4_fuzz_reader -max_total_time="${EWP4_FUZZ_SECONDS:-120}" -timeout=10 \
  -rss_limit_mb=2048 -dict=fuzz/ewp4.dict -print_final_stats=1 \
  -artifact_prefix="$fuzz_scratch/" "$fuzz_scratch" fuzz/corpus 2>&1 |
  grep -E "^(stat::number_of_executed_units|Done|==|SUMMARY|artifact)" ||
  { echo "fuzzing failed; artifacts in $fuzz_scratch"; exit 1; }
rm -rf "$fuzz_scratch"
# ewp4.dll and the test executables for 64-bit Windows, run under Wine.
suite build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
echo "== all suites passed"
