#!/usr/bin/env bash
# Builds the module and the ewp4 converter if needed, then converts the
# bundled sample letter to text. Arguments, when given, go to ewp4 instead:
#   ./run.sh                          ewp4 text samples/letter.ewp
#   ./run.sh html samples/table.ewp   any ewp4 command
set -euo pipefail
cd "$(dirname "$0")"
. ./cmake/packages.sh
ensure_packages cmake ninja-build g++ >&2

build=build/run
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEWP4_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target ewp4_cli >/dev/null

if [ $# -eq 0 ]; then
    set -- text samples/letter.ewp
fi
exec "$build/ewp4" "$@"
