#!/usr/bin/env bash
# The Windows zip as a user gets it: unzipped into an empty folder, run from
# there under Wine through the Command Prompt, with no other setting.
# windows_zip_test.sh ZIP SAMPLES WINE_PREFIX WORK
set -uo pipefail
zip=$1 samples=$2 prefix=$3 work=$4
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine_run.sh
export LANG=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
in_folder() { (cd "$work/folder" && "$wine_run" "$prefix" cmd /c "$@"); }

size=$(stat -c %s "$zip")
[ "$size" -lt $((8 * 1024 * 1024)) ] || fail "$zip is $size bytes, not under 8 MB"

rm -rf "$work" && mkdir -p "$work/folder" "$work/elsewhere"
(cd "$work/folder" && unzip -q "$zip") || fail "cannot unzip $zip"
listed=$(cd "$work/folder" && LC_ALL=C && printf '%s ' *)
[ "$listed" = "LICENSE.txt README.txt ewp4.dll ewp4.exe " ] || fail "the zip holds: $listed"
for text in README.txt LICENSE.txt; do
    grep -q $'\r$' "$work/folder/$text" || fail "$text has no CR LF line ends (Notepad)"
done

cp "$samples/letter.ewp" "$work/folder/LETTER.EWP"
cp "$samples/table.ewp" "$work/folder/日本語の手紙.ewp"

# Typed in a Command Prompt opened in the folder: ewp4.exe and its module
# are found there.
in_folder "ewp4 text --fields placeholder -o LETTER.txt LETTER.EWP" 2>"$work/err" ||
    fail "converting LETTER.EWP: $(cat "$work/err")"
cmp -s "$work/folder/LETTER.txt" "$samples/expected/letter.txt" || fail "LETTER.txt differs"

# A wildcard, which the Command Prompt leaves to the program, matched as
# Windows matches names (*.EWP takes the lower-case name too), as the zip's
# README shows it.
in_folder "ewp4 text --fields placeholder -q -o converted/ *.EWP" 2>"$work/err" ||
    fail "wildcard: $(cat "$work/err")"
for name in LETTER 日本語の手紙; do
    [ -f "$work/folder/converted/$name.txt" ] || fail "no converted/$name.txt: $(ls "$work/folder/converted")"
done

# A name in Japanese, to standard output: the same bytes as on Linux.
in_folder "ewp4 text --fields placeholder 日本語の手紙.ewp" >"$work/table.txt" 2>"$work/err" ||
    fail "日本語の手紙.ewp: $(cat "$work/err")"
cmp -s "$work/table.txt" "$samples/expected/table.txt" || fail "日本語の手紙.ewp to standard output differs"

# Started by its full path from another folder, as a file dropped on it or a
# shortcut starts it (Windows paths: Wine shows / as drive Z:): the module is
# still found beside the program.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
(cd "$work/elsewhere" && "$wine_run" "$prefix" "$(windows_path "$work/folder/ewp4.exe")" md \
    --fields placeholder -o letter.md "$(windows_path "$work/folder/LETTER.EWP")") 2>"$work/err" ||
    fail "by its full path: $(cat "$work/err")"
cmp -s "$work/elsewhere/letter.md" "$samples/expected/letter.md" || fail "letter.md by its full path differs"

# Every format the help lists converts, the office formats into containers
# that hold the document.
commands=$(in_folder "ewp4 --help" 2>/dev/null | tr -d '\r' | sed -n 's/^  \([a-z]*\) FILE\.\.\. .*/\1/p' | grep -v '^info$')
[ -n "$commands" ] || fail "ewp4 --help lists no command"
for command in $commands; do
    in_folder "ewp4 $command --fields placeholder -q -o every/ LETTER.EWP" 2>"$work/err" ||
        fail "ewp4 $command: $(cat "$work/err")"
done
for container in docx:word/document.xml odt:content.xml; do
    format=${container%%:*} member=${container#*:}
    if [[ " ${commands//$'\n'/ } " == *" $format "* ]]; then
        unzip -p "$work/folder/every/LETTER.$format" "$member" 2>/dev/null | grep -q "Acme Widgets Ltd" ||
            fail "LETTER.$format holds no $member with the letter's text"
    fi
done
echo "windows zip: the help lists ${commands//$'\n'/ }"

# A file that is no document is refused by name, with exit 4.
in_folder "ewp4 text README.txt" >/dev/null 2>"$work/err"
status=$?
if [ "$status" -ne 4 ] || ! grep -q "README.txt" "$work/err"; then
    fail "README.txt: exit $status, $(cat "$work/err")"
fi

if [ "$failures" -gt 0 ]; then
    echo "windows zip: $failures failed"
    exit 1
fi
echo "windows zip: $(basename "$zip"), $size bytes: passed"
