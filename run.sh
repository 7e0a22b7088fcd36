#!/usr/bin/env bash
# Builds the module and the ewp4 converter if needed, then converts the
# bundled sample letter to text. Arguments, when given, go to ewp4 instead
# (file names relative to where it is run from):
#   ./run.sh                          ewp4 text samples/letter.ewp
#   ./run.sh html samples/table.ewp   any ewp4 command
#   ./run.sh web [PORT]               builds the viewer page and serves it on 127.0.0.1
#   ./run.sh install [PREFIX]         builds and installs ewp4 and its man page (default ~/.local)
#   ./run.sh windows                  builds the Windows zip (ewp4.exe, ewp4.dll)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
. "$root/cmake/packages.sh"
jobs=(${EWP4_JOBS:+-j "$EWP4_JOBS"})

if [ "${1:-}" = web ]; then
    ensure_packages cmake ninja-build emscripten nodejs >&2
    "$root/web/build.sh" "$root/build/web" >/dev/null
    exec node "$root/web/serve.mjs" "$root/build/web/site" ${2:+"$2"}
fi
if [ "${1:-}" = windows ]; then
    ensure_packages cmake ninja-build g++-mingw-w64-x86-64 libcli11-dev nlohmann-json3-dev >&2
    build=$root/build/windows-package
    "$root/cmake/windows_office_libraries.sh" "$root/build/windows-libraries"  # DOCX and ODT
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_TESTS=OFF \
        -DEWP4_WINDOWS_LIBRARIES="$root/build/windows-libraries/prefix" >/dev/null
    cmake --build "$build" "${jobs[@]}" --target ewp4_windows_zip >/dev/null
    ls "$build"/ewp4-*-windows-x64.zip
    exit 0
fi
ensure_packages cmake ninja-build g++ libcli11-dev nlohmann-json3-dev >&2
ensure_packages pkg-config libzip-dev libxml2-dev >&2  # DOCX and ODT

build=$root/build/run
configure() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_TESTS=OFF >/dev/null
}

# Everything is built before anything is installed, so a failed build leaves
# no half-installed tree.
if [ "${1:-}" = install ]; then
    prefix=${2:-$HOME/.local}
    ensure_packages pandoc man-db >&2  # the man page, and man to read it
    configure
    cmake --build "$build" "${jobs[@]}" >/dev/null
    cmake --install "$build" --prefix "$prefix" >/dev/null
    echo "installed $prefix/bin/ewp4 and its man page (man ewp4)"
    case ":$PATH:" in
        *":$prefix/bin:"*) ;;
        *) echo "$prefix/bin is not on your PATH: export PATH=\"$prefix/bin:\$PATH\"" ;;
    esac
    exit 0
fi

[ -f "$build/build.ninja" ] || configure
cmake --build "$build" "${jobs[@]}" --target ewp4_cli >/dev/null

if [ $# -eq 0 ]; then
    set -- text "$root/samples/letter.ewp"
fi
exec "$build/ewp4" "$@"
