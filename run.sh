#!/usr/bin/env bash
# Builds the module and the ewp4 converter if needed, then converts the
# bundled sample letter to text. Arguments, when given, go to ewp4 instead
# (file names relative to where it is run from):
#   ./run.sh                          ewp4 text samples/letter.ewp
#   ./run.sh html samples/table.ewp   any ewp4 command
#   ./run.sh web [PORT]               builds the viewer page and serves it on 127.0.0.1
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
. "$root/cmake/packages.sh"

if [ "${1:-}" = web ]; then
    ensure_packages cmake ninja-build emscripten nodejs >&2
    "$root/web/build.sh" "$root/build/web" >/dev/null
    exec node "$root/web/serve.mjs" "$root/build/web/site" ${2:+"$2"}
fi
ensure_packages cmake ninja-build g++ libcli11-dev nlohmann-json3-dev help2man >&2
ensure_packages pkg-config libzip-dev libxml2-dev >&2  # DOCX and ODT

build=$root/build/run
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target ewp4_cli >/dev/null

if [ $# -eq 0 ]; then
    set -- text "$root/samples/letter.ewp"
fi
exec "$build/ewp4" "$@"
