#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what is missing first.
#   ./test.sh            all suites
#   EWP4_JOBS=4 ./test.sh
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev valgrind chromium \
  g++-mingw-w64-x86-64 googletest wine wine64

jobs=${EWP4_JOBS:-$(nproc)}

suite() {  # suite <build dir> <cmake options...>
  local dir=$1; shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

suite build/linux
suite build/linux-asan -DEWP4_SANITIZE=ON
# ewp4.dll and the test executables for 64-bit Windows, run under Wine.
suite build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
echo "== all suites passed"
