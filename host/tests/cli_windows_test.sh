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

# -n trusts an output only while its input is unchanged: the same bytes
# written again, with the old modification time put back, are a new input
# by their change time.
ewp4 text --fields placeholder -n -o fresh table.ewp 日本.ewp 2>"$work/err" || fail "-n: $(cat "$work/err")"
ewp4 text --fields placeholder -n -o fresh table.ewp 日本.ewp 2>"$work/err"
grep -q "2 skipped" "$work/err" || fail "-n did not skip up-to-date outputs: $(cat "$work/err")"
sleep 1
cp -p "$work/docs/table.ewp" "$work/table.copy"
cat "$work/table.copy" >"$work/docs/table.ewp"
touch -r "$work/table.copy" "$work/docs/table.ewp"
ewp4 text --fields placeholder -n -o fresh table.ewp 日本.ewp 2>"$work/err"
grep -q "1 converted, .* 1 skipped" "$work/err" ||
    fail "-n trusted the output of a rewritten input: $(cat "$work/err")"

# A name in any language comes back in messages as given.
ewp4 text 'ünï-missing.ewp' >/dev/null 2>"$work/err"
grep -q "ünï-missing.ewp" "$work/err" || fail "message does not name the file: $(cat "$work/err")"

# The help and the commands are the formats this build has: no office
# writers here, so no docx or odt.
ewp4 --help >"$work/help" 2>&1 || fail "--help: $(cat "$work/help")"
grep -qw md "$work/help" || fail "--help lacks md"
grep -qwE "docx|odt" "$work/help" && fail "--help lists a format this build lacks"
ewp4 docx -o x.docx table.ewp 2>"$work/err" && fail "docx ran without a writer"
grep -q "unknown command 'docx'" "$work/err" || fail "docx: $(cat "$work/err")"

# An input is known by its file, not its name, and outputs that meet keep
# their input's extension.
cp "$samples/letter.ewp" "$work/docs/NOTE.WP"
cp "$samples/table.ewp" "$work/docs/NOTE.WPF"
ewp4 text -o TABLE.EWP table.ewp 2>"$work/err" && fail "the input was its own output"
grep -q "overwrite the input" "$work/err" || fail "same file: $(cat "$work/err")"
cmp -s "$work/docs/table.ewp" "$samples/table.ewp" || fail "the input was written"
ewp4 text --fields placeholder -o notes/ NOTE.WP NOTE.WPF 2>"$work/err" || fail "NOTE.*: $(cat "$work/err")"
cmp -s "$work/docs/notes/NOTE.WP.txt" "$samples/expected/letter.txt" || fail "no notes/NOTE.WP.txt"
cmp -s "$work/docs/notes/NOTE.WPF.txt" "$samples/expected/table.txt" || fail "no notes/NOTE.WPF.txt"

if [ "$failures" -gt 0 ]; then
    echo "windows: $failures failed"
    exit 1
fi
echo "windows: passed"
