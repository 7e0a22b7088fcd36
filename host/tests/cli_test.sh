#!/usr/bin/env bash
# ewp4 command-line tests: cli_test.sh CASE
# Environment: EWP4 (the converter), SAMPLES (samples/ of the source tree),
# LONG (the long sample made at build time), WORK (a scratch directory).
set -uo pipefail
case_name=$1
work="$WORK/$case_name"
rm -rf "$work" && mkdir -p "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect_exit CODE COMMAND...: runs it, keeps stdout and stderr in $work/out, $work/err.
expect_exit() {
    local want=$1; shift
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want; stderr: $(cat "$work/err")"
}
# same FILE EXPECTED: byte-for-byte comparison.
same() { cmp -s "$1" "$2" || { fail "$1 differs from $2"; diff "$2" "$1" | head -20; }; }
one_line_naming() {  # the error is one line and names the file and the reason
    local lines
    lines=$(wc -l <"$work/err")
    [ "$lines" -eq 1 ] || fail "expected one error line, got $lines: $(cat "$work/err")"
    grep -qF -- "$1" "$work/err" || fail "error does not name '$1': $(cat "$work/err")"
    grep -qF -- "$2" "$work/err" || fail "error does not give '$2': $(cat "$work/err")"
}

case $case_name in
golden)
    for sample in letter table; do
        expect_exit 0 "$EWP4" raw "$SAMPLES/$sample.ewp"
        same "$work/out" "$SAMPLES/expected/$sample.raw"
        expect_exit 0 "$EWP4" text --fields placeholder "$SAMPLES/$sample.ewp"
        same "$work/out" "$SAMPLES/expected/$sample.txt"
    done
    ;;
long)
    # A range far into the long document, with and without a kept index.
    expect_exit 0 "$EWP4" raw --paragraphs 30628-30630 "$LONG"
    same "$work/out" "$SAMPLES/expected/long-30628-30630.raw"
    for pass in build use; do
        expect_exit 0 "$EWP4" text --fields placeholder --index "$work/long.idx" \
            --paragraphs 30628-30630 "$LONG"
        same "$work/out" "$SAMPLES/expected/long-30628-30630.txt"
    done
    [ -s "$work/long.idx" ] || fail "no index file written"
    # The whole text: one line per paragraph, the range where it belongs.
    expect_exit 0 "$EWP4" text --fields placeholder "$LONG"
    [ "$(wc -l <"$work/out")" -eq 41600 ] || fail "long text has $(wc -l <"$work/out") lines"
    sed -n '30628,30630p' "$work/out" | cmp -s - "$SAMPLES/expected/long-30628-30630.txt" ||
        fail "range differs from the same lines of the whole text"
    [ "$(grep -c $'^\f' "$work/out")" -eq 799 ] || fail "expected 799 page breaks"
    expect_exit 7 "$EWP4" text --paragraphs 50000-50001 --index "$work/long.idx" "$LONG"
    one_line_naming "$LONG" "the document has 41600"
    ;;
fields)
    # Date and time fields: the conversion's date and time by default.
    expect_exit 0 "$EWP4" text "$SAMPLES/letter.ewp"
    grep -qE '^Date: [0-9]{4}-[0-9]{2}-[0-9]{2}$' "$work/out" || fail "no date: $(sed -n 4p "$work/out")"
    grep -qE 'at [0-9]{2}:[0-9]{2} today\.$' "$work/out" || fail "no time"
    ;;
errors)
    expect_exit 3 "$EWP4" text "$work/missing.ewp"
    one_line_naming "$work/missing.ewp" "No such file"
    expect_exit 3 "$EWP4" text "$work"
    one_line_naming "$work" "is a directory"
    # A pipe or a device has no end to read to (and a pipe blocks its open).
    mkfifo "$work/pipe.ewp"
    for special in "$work/pipe.ewp" /dev/zero; do
        expect_exit 3 timeout 20 "$EWP4" text "$special"
        one_line_naming "$special" "not a regular file"
    done
    printf 'plain text, not a document\n' >"$work/note.txt"
    expect_exit 4 "$EWP4" html "$work/note.txt"
    one_line_naming "$work/note.txt" "not an Enable Word Processor 4.x document"
    expect_exit 5 "$EWP4" text --module "$work/nowhere.so" "$SAMPLES/letter.ewp"
    one_line_naming "$work/nowhere.so" "module"
    expect_exit 5 env EWP4_MODULE="$work/note.txt" "$EWP4" text "$SAMPLES/letter.ewp"
    one_line_naming "$work/note.txt" "module"
    # Bad command lines: one line naming what is wrong, and nothing written.
    while IFS='|' read -r what reason args; do
        # shellcheck disable=SC2086 # the arguments are split on purpose
        expect_exit 2 "$EWP4" $args
        one_line_naming "$what" "$reason"
    done <<EOF
no input|try ewp4 --help|text
convert|unknown command|convert $SAMPLES/letter.ewp
5-2|--paragraphs takes|text --paragraphs 5-2 $SAMPLES/letter.ewp
-j|from 1 to 256|text -j 0 $SAMPLES/letter.ewp
--bogus|unknown option|text --bogus $SAMPLES/letter.ewp
--paragraphs|needs a value|text $SAMPLES/letter.ewp --paragraphs
-o DIR|several input files|text $SAMPLES/letter.ewp $SAMPLES/table.ewp
$work/dup/letter.txt|would both write|text -o $work/dup $SAMPLES/letter.ewp $SAMPLES/../samples/letter.ewp
EOF
    [ ! -e "$work/dup" ] || fail "a refused command line left its output directory"
    expect_exit 2 "$EWP4" text ""
    one_line_naming "empty argument" "no file name"
    expect_exit 2 "$EWP4" text -
    one_line_naming "'-'" "standard input is not read"
    expect_exit 7 "$EWP4" text --paragraphs 15- "$SAMPLES/letter.ewp"
    one_line_naming "$SAMPLES/letter.ewp" "the document has 14"
    # An output that cannot be written (its directory is a file): the file and the reason.
    expect_exit 6 "$EWP4" text -o "$work/note.txt/letter.txt" "$SAMPLES/letter.ewp"
    one_line_naming "$work/note.txt/letter.txt" "Not a directory"
    # A pipe given as the output is written to, not replaced by a file.
    mkfifo "$work/out.pipe"
    timeout 20 cat "$work/out.pipe" >"$work/from-pipe" &
    reader=$!
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/out.pipe" "$SAMPLES/letter.ewp"
    wait "$reader"
    [ -p "$work/out.pipe" ] || fail "the output pipe was replaced"
    same "$work/from-pipe" "$SAMPLES/expected/letter.txt"
    # A refused file writes no output file.
    expect_exit 4 "$EWP4" text -o "$work/note.out" "$work/note.txt"
    [ ! -e "$work/note.out" ] && [ ! -e "$work/note.out.partial" ] || fail "refused file left output"
    expect_exit 0 "$EWP4" --help
    grep -q "code page 437" "$work/out" || fail "help does not name the code page"
    ;;
info)
    printf 'plain text, not a document\n' >"$work/note.txt"
    expect_exit 0 "$EWP4" info "$SAMPLES/letter.ewp" "$SAMPLES/table.ewp"
    grep -q "letter.ewp: Enable Word Processor 4.x document (open result 0)" "$work/out" || fail "letter not recognised"
    grep -q "row 1: font 2, size 14" "$work/out" || fail "font rows missing"
    grep -q "records: 7 text, 1 empty, 2 ruler, 1 format, 1 font table, 0 other" "$work/out" ||
        fail "table record counts: $(cat "$work/out")"
    # A font table that claims a negative number of rows has none, but is there.
    cp "$SAMPLES/table.ewp" "$work/negative-rows.ewp"
    printf '\xFF\xFF' | dd of="$work/negative-rows.ewp" bs=1 seek=25 conv=notrunc 2>/dev/null
    expect_exit 0 "$EWP4" info "$work/negative-rows.ewp"
    grep -q "font table: 0 rows" "$work/out" || fail "negative row count: $(cat "$work/out")"
    expect_exit 4 "$EWP4" info "$SAMPLES/letter.ewp" "$work/note.txt"
    grep -q "note.txt: refused: .* (open result 11)" "$work/out" || fail "refusal not shown"
    # A font table whose flags make the text loop read it as a format record
    # is the font table to the module all the same: info and raw agree.
    printf 'EWP\x10\0\0\0\0\0\0\0\0\0\0\0\0!\0\xC0H\0\0\x09\0\0\x02\0%b%b%b' \
        '\x05\0\0\0x\0\0\0\0\0\0\0\0' '\x09\0\0\0d\0\0\0\0\0\0\0\0' \
        '\x07\0\x04\0\x10\xF8\xE6\x01Hi!\xFF\xFF\0\0' >"$work/format-flags.ewp"
    [ "$(wc -c <"$work/format-flags.ewp")" -eq 68 ] || fail "the fixture is not 68 bytes"
    expect_exit 0 "$EWP4" info "$work/format-flags.ewp"
    grep -q "row 1: font 9, size 10" "$work/out" || fail "font table not seen: $(cat "$work/out")"
    grep -q "records: 1 text, 0 empty, 0 ruler, 0 format, 1 font table, 0 other" "$work/out" ||
        fail "format-flag table counts: $(cat "$work/out")"
    expect_exit 0 "$EWP4" raw "$work/format-flags.ewp"
    grep -qx "font 9" "$work/out" && grep -qx "size 10" "$work/out" || fail "raw: $(cat "$work/out")"
    ;;
batch)
    printf 'plain text, not a document\n' >"$work/note.txt"
    inputs=("$SAMPLES/letter.ewp" "$SAMPLES/table.ewp" "$LONG")
    expect_exit 0 "$EWP4" text --fields placeholder -j 3 -o "$work/out-dir" "${inputs[@]}"
    grep -q "3 converted, 0 refused, 0 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    for input in "${inputs[@]}"; do
        name=$(basename "$input" .ewp)
        "$EWP4" text --fields placeholder "$input" >"$work/$name.single"
        same "$work/out-dir/$name.txt" "$work/$name.single"
    done
    ls "$work/out-dir" | grep -q partial && fail "temporary files left behind"
    expect_exit 4 "$EWP4" raw -j 4 -o "$work/raw-dir" "$work/note.txt" "${inputs[@]}"
    grep -q "3 converted, 1 refused, 0 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    [ -e "$work/raw-dir/note.trace" ] && fail "refused file has an output"
    expect_exit 3 "$EWP4" html -j 2 -o "$work/html-dir" "$work/gone.ewp" "${inputs[@]}"
    grep -q "3 converted, 0 refused, 1 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    ;;
html)
    # Every sample's page renders in headless Chromium.
    browser=$(command -v chromium || command -v chromium-browser || true)
    if [ -z "$browser" ]; then
        echo "SKIP: chromium is not installed"
        exit 77
    fi
    sandbox=()
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
    for sample in "$SAMPLES/letter.ewp" "$SAMPLES/table.ewp"; do
        name=$(basename "$sample" .ewp)
        expect_exit 0 "$EWP4" html --fields placeholder -o "$work/$name.html" "$sample"
        timeout 120 "$browser" --headless --disable-gpu --no-first-run \
            --disable-background-networking --disable-component-update --disable-sync \
            "${sandbox[@]}" --user-data-dir="$work/profile-$name" --window-size=900,900 \
            --screenshot="$work/$name.png" "file://$work/$name.html" >"$work/chromium.log" 2>&1
        [ -s "$work/$name.png" ] || { fail "no screenshot of $name"; cat "$work/chromium.log"; }
        head -c 8 "$work/$name.png" | od -An -c | grep -q 'P   N   G' || fail "$name.png is no PNG"
    done
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
    echo "$case_name: $failures failed"
    exit 1
fi
echo "$case_name: passed"
