#!/usr/bin/env bash
# Builds the viewer page with Emscripten: web/build.sh [BUILD_DIR [CMAKE_OPTION...]]
# (default build/web); the page is then in BUILD_DIR/site.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build/web}" && cd "${1:-$root/build/web}" && pwd)

# Debian's emscripten ships its libraries prebuilt in a frozen cache it may
# not be able to lock; a cache of our own in the build directory points at
# them.
cache=$build/em-cache
if [ ! -e "$cache/sysroot" ]; then
    system_cache=$(env -u EM_CACHE em-config CACHE)
    mkdir -p "$cache"
    ln -sfn "$system_cache/sysroot" "$cache/sysroot"
    cp "$system_cache/sysroot_install.stamp" "$cache/"
fi
export EM_CACHE=$cache
# Its JavaScript optimiser runs on the node on PATH, which may not see
# Debian's own node modules (acorn).
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# emcmake names its command line on standard error: shown only on failure.
if ! log=$(emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DEWP4_BUILD_TESTS=OFF -Wno-dev "${@:2}" 2>&1); then
    echo "$log" >&2
    exit 1
fi
cmake --build "$build" --target ewp4_web -j "${EWP4_JOBS:-6}"
