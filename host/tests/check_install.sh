#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds a host project with
# find_package(ewp4) and reads the pkg-config file, and runs the installed
# converter, which finds the installed module by itself.
# check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR SAMPLE
set -euo pipefail
build=$1 source=$2 work=$3 sample=$4
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/host/tests/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
read -r _ _ _ _ version module < <("$work/consumer/consumer")
[ "$version" = 30 ] || { echo "FAIL: interface version '$version'"; exit 1; }
[ -f "$module" ] || { echo "FAIL: module path $module is no file"; exit 1; }
case $module in "$work/prefix"/*) ;; *) echo "FAIL: $module outside the prefix"; exit 1 ;; esac
if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib64/pkgconfig"
    pc_module=$(pkg-config --variable=module ewp4)
    [ -f "$pc_module" ] || { echo "FAIL: pkg-config module $pc_module is no file"; exit 1; }
    pkg-config --cflags ewp4 | grep -q -- "-I" || { echo "FAIL: no include flag"; exit 1; }
fi
env -u EWP4_MODULE "$work/prefix/bin/ewp4" text --fields placeholder "$sample" | grep -q "Acme Widgets Ltd" ||
    { echo "FAIL: the installed converter did not convert"; exit 1; }
echo "install: passed"
