#!/bin/sh
# wine_run.sh <wine prefix> [<program.exe> [arguments...]]
# Runs a Windows program under Wine in the given prefix, quietly. The first
# use makes the prefix; later uses reuse it. Without a program it only makes
# the prefix.
#
# Wine's background processes (its server and the services it starts for a
# session) live a few seconds past the program and inherit its output. A test
# driver that reads the program's output would wait for them after every test,
# so the session is started here, apart from our output, before the program.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    wineserver --wait 9>&-
    touch "$prefix/.ready"
  fi
  # Exit status 0: no server ran for the prefix, this one is new (it stays
  # five seconds after its last program).
  if wineserver -p5 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
[ $# -eq 0 ] && exit 0
exec wine "$@"
