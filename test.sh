#!/usr/bin/env bash
# Builds everything and runs every test suite. Installs what is missing first.
#   ./test.sh                  every stage, in the order below
#   ./test.sh clang windows    only the stages named
#   EWP4_JOBS=4 ./test.sh
#   EWP4_FUZZ_SECONDS=30 ./test.sh fuzz   shorter fuzzing (default 120 s)
# Stages: format header linux python asan valgrind clang subdir fuzz windows example tsan web package readme layout service
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev \
  clang clang-tools-14 libclang-rt-14-dev valgrind chromium pkg-config \
  g++-mingw-w64-x86-64 googletest wine wine64 \
  libcli11-dev nlohmann-json3-dev python3 pandoc man-db file shared-mime-info bsdutils zsh
# The office formats and the programs their tests open them with.
ensure_packages libzip-dev libxml2-dev libreoffice-writer-nogui pandoc poppler-utils
# The conversion service (ewp4 serve) and what its tests parse its metrics with.
ensure_packages libmicrohttpd-dev python3-prometheus-client

jobs=${EWP4_JOBS:-$(nproc)}
all_stages=(format header linux python asan valgrind clang subdir fuzz windows example tsan web package readme layout service)

suite() {  # suite <build dir> <cmake options...>; EWP4_SOURCE: another source tree
  local dir=$1; shift
  echo "== $dir"
  cmake -S "${EWP4_SOURCE:-.}" -B "$dir" -G Ninja -DEWP4_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

stage_format() {
  echo "== clang-format"
  ensure_packages clang-format
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

# The public header alone, as C99 and as C++, under gcc, clang and clang-cl
# in MSVC mode (the compiler most Windows hosts build with).
stage_header() {
  echo "== header: C99 and C++ under gcc, clang, clang-cl"
  local check=tests/header/header_check.c
  local warnings=(-pedantic -Wall -Wextra -Werror)
  for cc in gcc clang; do
    "$cc" -std=c99 "${warnings[@]}" -fsyntax-only -Iinclude "$check"
  done
  for cxx in g++ clang++; do
    "$cxx" -std=c++11 "${warnings[@]}" -Wold-style-cast -fsyntax-only -Iinclude -x c++ "$check"
  done
  for language in /TC /TP; do
    /usr/bin/clang-cl-14 /nologo /Zs "$language" /W4 /WX /Iinclude "$check"
  done
}

# The benchmarks are built here (so they keep building) but run only by ./bench.sh.
stage_linux() { suite build/linux -DEWP4_BUILD_BENCH=ON; }
stage_asan() { suite build/linux-asan -DEWP4_SANITIZE=ON; }

# The Python package, installed as the README shows (a virtual environment
# over Debian's Python and its packages, offline), and its tests against the
# converter of the linux stage.
stage_python() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== python"
  ensure_packages python3-dev python3-venv python3-wheel python3-pybind11 pybind11-dev \
    python3-distributed python3-pytest mypy
  rm -rf build/python-venv
  /usr/bin/python3 -m venv --system-site-packages build/python-venv
  EWP4_JOBS=$jobs EWP4_CMAKE_ARGS=-DEWP4_WERROR=ON \
    build/python-venv/bin/pip install --quiet --no-build-isolation --no-index ./python
  EWP4_CLI=build/linux/ewp4 EWP4_LONG_SAMPLE=build/linux/samples/long.ewp \
    build/python-venv/bin/python -m pytest -q -p no:cacheprovider python/tests
  (cd python && ../build/python-venv/bin/python -m mypy)  # the type hints hold
}

# The unit suite once more under valgrind memcheck: any error or leak fails.
stage_valgrind() {
  [ -x build/linux/tests/ewp4_unit_tests ] || stage_linux
  echo "== valgrind: unit suite"
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    build/linux/tests/ewp4_unit_tests --gtest_brief=1
}

# The whole tree with the other compiler.
stage_clang() {
  suite build/clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DEWP4_BUILD_BENCH=ON
}

# The project as a subdirectory of a host's own tree.
stage_subdir() {
  local outer=build/subdir-host
  echo "== $outer: the project inside a host's tree"
  mkdir -p "$outer/src"
  cat >"$outer/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(some_host LANGUAGES C CXX)
enable_testing()
add_subdirectory("$PWD" ewp4)
EOF
  EWP4_SOURCE="$outer/src" suite "$outer/build"
}

# The fuzz target (clang, ASan, UBSan) for a bounded time from the committed
# corpus; new inputs go to a scratch directory, a crash fails the run and is
# kept there (turn it into a regression test).
stage_fuzz() {
  echo "== fuzz: build/fuzz"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DEWP4_WERROR=ON -DEWP4_BUILD_FUZZ=ON -DEWP4_BUILD_TESTS=OFF -DEWP4_BUILD_HOST=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs" --target ewp4_fuzz_reader
  local fuzz_scratch
  fuzz_scratch=$(mktemp -d)
  build/fuzz/fuzz/ewp4_fuzz_reader -max_total_time="${EWP4_FUZZ_SECONDS:-120}" -timeout=10 \
    -rss_limit_mb=2048 -dict=fuzz/ewp4.dict -print_final_stats=1 \
    -artifact_prefix="$fuzz_scratch/" "$fuzz_scratch" fuzz/corpus 2>&1 |
    grep -E "^(stat::number_of_executed_units|Done|==|SUMMARY|artifact)" ||
    { echo "fuzzing failed; artifacts in $fuzz_scratch"; exit 1; }
  rm -rf "$fuzz_scratch"
}

# ewp4.dll and the test executables for 64-bit Windows, run under Wine.
stage_windows() { suite build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake; }

# The viewer page: built with Emscripten, then opened in Chromium, where what
# it shows and downloads is checked against the converter of build/linux.
stage_web() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== web: build/web"
  ensure_packages emscripten nodejs chromium
  command -v npm >/dev/null || ensure_packages npm  # some Node.js packages carry their own npm
  EWP4_JOBS=$jobs web/build.sh build/web -DEWP4_WERROR=ON
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  SITE=build/web/site EWP4=build/linux/ewp4 EWP4_LONG=build/linux/samples/long.ewp \
    OUT=build/web/test node --test web/test/browser.test.mjs
}

# examples/c-host as a host developer builds it: against the installed
# package (CMake and pkg-config, gcc and clang, C99 -pedantic -Werror), and
# cross-built for Windows over ewp4.dll, run under Wine. Its text is the
# converter's on every sample.
stage_example() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== example: examples/c-host"
  local work=build/example
  local prefix=$PWD/$work/prefix
  rm -rf "$work" && mkdir -p "$work"
  cmake --install build/linux --prefix "$prefix" >/dev/null
  local flags=(-std=c99 -pedantic -Wall -Wextra -Werror)
  local -x PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig"
  local module hosts=() cc host
  module=$(pkg-config --variable=module ewp4)
  for cc in gcc clang; do
    cmake -S examples/c-host -B "$work/cmake-$cc" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake-$cc" >/dev/null
    # shellcheck disable=SC2046 # pkg-config answers several words
    "$cc" "${flags[@]}" $(pkg-config --cflags ewp4) -o "$work/pkg-config-$cc" \
      examples/c-host/main.c examples/c-host/host.c $(pkg-config --libs ewp4)
    hosts+=("$work/cmake-$cc/c-host" "$work/pkg-config-$cc")
  done
  # The module is loaded by path, never linked (ewp4.pc has no -lewp4).
  if readelf -d "$work/pkg-config-gcc" | grep -q "NEEDED.*libewp4"; then
    echo "the pkg-config build links libewp4"; exit 1
  fi
  for host in "${hosts[@]}"; do
    # Without the export the module would quietly take a 2 KB buffer.
    nm -D --defined-only "$host" | grep -qw UTGetGlobalOption ||
      { echo "$host does not export UTGetGlobalOption"; exit 1; }
    example_matches_converter "$work" "$host" "$module"
  done

  echo "== example: examples/c-host for Windows, under Wine"
  [ -f build/windows/build.ninja ] ||
    cmake -S . -B build/windows -G Ninja -DEWP4_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
  cmake --build build/windows -j "$jobs" --target ewp4
  x86_64-w64-mingw32-gcc "${flags[@]}" -I"$prefix/include" -o "$work/c-host.exe" \
    examples/c-host/main.c examples/c-host/host.c
  cp build/windows/ewp4.dll "$work/"
  # The DLL beside the program: the loader's first place to look.
  example_matches_converter "$work" "cmake/wine_run.sh $PWD/build/wine-example $work/c-host.exe" \
    ewp4.dll
}

# example_matches_converter WORK "HOST COMMAND" MODULE: the example's text of
# every sample (and of a range read from a reading point) is the converter's.
example_matches_converter() {
  local work=$1 module=$3 sample
  local -a host
  read -r -a host <<<"$2"
  for sample in samples/letter.ewp samples/table.ewp build/linux/samples/long.ewp; do
    "${host[@]}" "$module" "$sample" >"$work/out.txt"
    build/linux/ewp4 text --fields placeholder "$sample" >"$work/expected.txt"
    cmp "$work/out.txt" "$work/expected.txt" || { echo "${host[*]}: $sample differs"; exit 1; }
  done
  "${host[@]}" "$module" build/linux/samples/long.ewp 30628-30630 >"$work/out.txt"
  cmp "$work/out.txt" samples/expected/long-30628-30630.txt ||
    { echo "${host[*]}: the range differs"; exit 1; }
  # A document cut inside a record ends early (exit status 2) with its text
  # and no made-up character: the converter's text, which it calls damaged.
  local cut status
  for cut in 777 12345 100000 1000001; do
    head -c "$cut" build/linux/samples/long.ewp >"$work/cut.ewp"
    status=0
    "${host[@]}" "$module" "$work/cut.ewp" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" = 2 ] && grep -q "ended early" "$work/err.txt" ||
      { echo "${host[*]}: a document cut at $cut gave status $status"; exit 1; }
    status=0
    build/linux/ewp4 text --fields placeholder "$work/cut.ewp" >"$work/expected.txt" 2>/dev/null ||
      status=$?
    [ "$status" = 9 ] && [ -s "$work/out.txt" ] && cmp "$work/out.txt" "$work/expected.txt" ||
      { echo "${host[*]}: the text of a document cut at $cut differs"; exit 1; }
  done
  # A folder opens as a file on Linux, and its first read fails: VwStreamOpen
  # answers 11, which the host does not take for another format.
  "${host[@]}" "$module" samples >"$work/out.txt" 2>"$work/err.txt" && exit 1
  grep -q "samples: cannot be read" "$work/err.txt" ||
    { echo "${host[*]}: a folder: $(cat "$work/err.txt")"; exit 1; }
}

# The module and a C host under ThreadSanitizer (clang): eight documents in
# eight threads, each loading and unloading the module, with its own
# instance and reading points (tests/threads/threaded_host.c).
stage_tsan() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== tsan: build/tsan"
  local tsan=(-fsanitize=thread -fno-omit-frame-pointer)
  cmake -S . -B build/tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DEWP4_WERROR=ON -DEWP4_BUILD_TESTS=OFF -DEWP4_BUILD_HOST=OFF \
    -DCMAKE_CXX_FLAGS="${tsan[*]}" -DCMAKE_SHARED_LINKER_FLAGS="${tsan[*]}" >/dev/null
  cmake --build build/tsan -j "$jobs" --target ewp4
  clang -std=c99 -pedantic -Wall -Wextra -Werror "${tsan[@]}" -pthread -rdynamic -Iinclude \
    -o build/tsan/threaded_host tests/threads/threaded_host.c examples/c-host/host.c -ldl
  local cuts=build/tsan/documents
  mkdir -p "$cuts"
  head -c 100000 build/linux/samples/long.ewp >"$cuts/long-cut.ewp"
  head -c 300 samples/letter.ewp >"$cuts/letter-cut.ewp"
  cp samples/table.ewp "$cuts/table-again.ewp"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" build/tsan/threaded_host build/tsan/libewp4.so \
    samples/letter.ewp samples/table.ewp build/linux/samples/long.ewp \
    build/linux/host/tests/features.ewp "$cuts/long-cut.ewp" "$cuts/letter-cut.ewp" \
    "$cuts/table-again.ewp" samples/letter.ewp
}

# The Windows download: a Release cross-build packed as a zip, unzipped into
# an empty folder and run from there under Wine.
stage_package() {
  local dir=build/windows-package
  echo "== package: $dir"
  ensure_packages unzip
  EWP4_JOBS=$jobs cmake/windows_office_libraries.sh build/windows-libraries  # DOCX and ODT
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_TESTS=OFF -DEWP4_WERROR=ON \
    -DEWP4_WINDOWS_LIBRARIES="$PWD/build/windows-libraries/prefix" >/dev/null
  cmake --build "$dir" -j "$jobs" --target ewp4_windows_zip
  tests/package/windows_zip_test.sh "$PWD/$dir/ewp4-$(project_version)-windows-x64.zip" \
    "$PWD/samples" "$PWD/$dir/wine-prefix" "$PWD/$dir/zip-test"
}

# The README's examples, run as shown on a fresh copy of the tree, with a
# home folder of their own.
stage_readme() {
  echo "== readme: its examples on a fresh copy"
  EWP4_JOBS=$jobs tests/readme/run_examples.sh README.md build/readme
}

project_version() { sed -n 's/^project(ewp4 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt; }

# The layout check: the outputs of documents built for it opened where
# people look (Chromium, LibreOffice's PDF) and their words' positions
# measured against the layout's rules (tests/layout/check.sh).
stage_layout() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== layout: build/linux/layout-check"
  ensure_packages nodejs chromium libreoffice-writer-nogui poppler-utils python3
  command -v npm >/dev/null || ensure_packages npm
  cmake --build build/linux -j "$jobs"
  (cd tests/layout && npm ci --no-audit --no-fund --loglevel=error)
  tests/layout/check.sh "$PWD/build/linux/ewp4" "$PWD/build/linux/host/tests/ewp4_make_layout_cases" \
    "$PWD/build/linux/layout-check"
}

# `ewp4 serve` on a free loopback port, checked against the converter (its
# test also runs in every suite's ctest; here alone, after the linux build).
stage_service() {
  [ -x build/linux/ewp4 ] || stage_linux
  echo "== service: ewp4 serve"
  cmake --build build/linux -j "$jobs"
  ctest --test-dir build/linux -R '^service\.' --output-on-failure
}

# The service's request handling under libFuzzer (ASan, UBSan), like the
# fuzz stage: malformed HTTP, forms cut anywhere, hostile option values; a
# crash or a 500 fails it.
stage_service_fuzz() {
  echo "== service fuzz: build/fuzz-service"
  cmake -S . -B build/fuzz-service -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DEWP4_WERROR=ON -DEWP4_BUILD_TESTS=OFF \
    -DEWP4_BUILD_SERVICE_FUZZ=ON >/dev/null
  cmake --build build/fuzz-service -j "$jobs" --target ewp4_fuzz_service ewp4_office
  local scratch
  scratch=$(mktemp -d)
  EWP4_SAMPLES=samples build/fuzz-service/ewp4_fuzz_service \
    -max_total_time="${EWP4_FUZZ_SECONDS:-120}" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch" host/service/fuzz_corpus 2>&1 |
    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|Done|==|SUMMARY|artifact|fuzz_requests)" ||
    { echo "fuzzing failed; artifacts in $scratch"; exit 1; }
  rm -rf "$scratch"
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "test.sh: no stage '$stage' (stages: ${all_stages[*]})" >&2
    exit 2
  fi
done
for stage in "${stages[@]}"; do "stage_$stage"; done
echo "== passed: ${stages[*]}"
