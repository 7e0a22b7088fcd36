#!/bin/sh
# wine_run.sh <wine prefix> [<program.exe> [arguments...]]
# Runs a Windows program under Wine in the given prefix, quietly. The first
# use makes the prefix (one process at a time); later uses reuse it. Without
# a program it only makes the prefix.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
[ $# -eq 0 ] && exit 0
exec wine "$@"
