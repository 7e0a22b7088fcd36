#!/usr/bin/env bash
# The Windows build of ewp4 under Wine: wildcards expanded as Windows
# programs do, file names in any language, the same line endings on
# standard output as in files.
# cli_windows_test.sh WINE_RUN WINE_PREFIX EWP4_EXE SAMPLES WORK
set -uo pipefail
wine_run=$1 prefix=$2 exe=$3 samples=$4 work=$5
rm -rf "$work" && mkdir -p "$work/docs"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ewp4() { (cd "$work/docs" && "$wine_run" "$prefix" "$exe" "$@"); }

cp "$samples/letter.ewp" "$work/docs/ünï.ewp"
cp "$samples/table.ewp" "$work/docs/table.ewp"
cp "$samples/letter.ewp" "$work/docs/日本.ewp"

# A wildcard the program expands itself: every document, named as it is.
ewp4 text --fields placeholder -q -o out '*.ewp' 2>"$work/err" || fail "wildcard batch: $(cat "$work/err")"
for name in ünï table 日本; do
    [ -f "$work/docs/out/$name.txt" ] || fail "no out/$name.txt: $(ls "$work/docs/out" 2>&1)"
done
cmp -s "$work/docs/out/ünï.txt" "$samples/expected/letter.txt" || fail "ünï.txt differs"

# Standard output: the same bytes as the file, LF line ends.
ewp4 text --fields placeholder ünï.ewp >"$work/stdout.txt" 2>"$work/err" || fail "to stdout: $(cat "$work/err")"
cmp -s "$work/stdout.txt" "$samples/expected/letter.txt" || fail "standard output differs (CR LF?)"

# A name in any language comes back in messages as given.
ewp4 text 'ünï-missing.ewp' >/dev/null 2>"$work/err"
grep -q "ünï-missing.ewp" "$work/err" || fail "message does not name the file: $(cat "$work/err")"

if [ "$failures" -gt 0 ]; then
    echo "windows: $failures failed"
    exit 1
fi
echo "windows: passed"
