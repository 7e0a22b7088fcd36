#!/usr/bin/env bash
# ewp4 command-line tests: cli_test.sh CASE
# Environment: EWP4 (the converter), SAMPLES (samples/ of the source tree),
# LONG (the long sample made at build time), WORK (a scratch directory).
set -uo pipefail
case_name=$1
work="$WORK/$case_name"
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/checks.sh"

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
    # The office writers' library missing (a converter copied away from it):
    # the other formats still convert, the office ones say what is missing.
    if [ -e "$(dirname "$EWP4")/libewp4_office.so" ]; then
        mkdir "$work/bare"
        cp "$EWP4" "$EWP4_MODULE_FOR_TESTS" "$work/bare/"
        expect_exit 0 "$work/bare/ewp4" text "$SAMPLES/letter.ewp"
        expect_exit 2 "$work/bare/ewp4" docx -o "$work/bare/letter.docx" "$SAMPLES/letter.ewp"
        grep -qF "libewp4_office.so not found" "$work/err" ||
            fail "no reason for the missing writers: $(cat "$work/err")"
        [ ! -e "$work/bare/letter.docx" ] || fail "a DOCX written without its writer"
    fi
    # So with the service's library.
    if [ -e "$(dirname "$EWP4")/libewp4_service.so" ]; then
        mkdir -p "$work/bare"
        cp "$EWP4" "$EWP4_MODULE_FOR_TESTS" "$work/bare/"
        expect_exit 2 "$work/bare/ewp4" serve --listen 127.0.0.1:0
        grep -qF "libewp4_service.so not found" "$work/err" ||
            fail "no reason for the missing service: $(cat "$work/err")"
    fi
    expect_exit 5 env EWP4_MODULE="$work/note.txt" "$EWP4" text "$SAMPLES/letter.ewp"
    one_line_naming "$work/note.txt" "module"
    # Bad command lines: one line naming what is wrong, and nothing written.
    while IFS='|' read -r what reason args; do
        # shellcheck disable=SC2086 # the arguments are split on purpose
        expect_exit 2 "$EWP4" $args
        one_line_naming "$what" "$reason"
    done <<EOF
no input file|try 'ewp4 help text'|text
convert|unknown command|convert $SAMPLES/letter.ewp
5-2|--paragraphs takes|text --paragraphs 5-2 $SAMPLES/letter.ewp
--jobs|not in range 1 to 256|text -j 0 $SAMPLES/letter.ewp
--bogus|not expected|text --bogus $SAMPLES/letter.ewp
--paragraphs|required|text $SAMPLES/letter.ewp --paragraphs
-o DIR|several input files|text $SAMPLES/letter.ewp $SAMPLES/table.ewp
$work/dup/letter.txt|would both write|text -o $work/dup $SAMPLES/letter.ewp $SAMPLES/../samples/letter.ewp
EOF
    [ ! -e "$work/dup" ] || fail "a refused command line left its output directory"
    expect_exit 2 "$EWP4" text ""
    one_line_naming "empty argument" "no file name"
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
    grep -q "3 converted, 0 damaged, 0 refused, 0 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    for input in "${inputs[@]}"; do
        name=$(basename "$input" .ewp)
        "$EWP4" text --fields placeholder "$input" >"$work/$name.single"
        same "$work/out-dir/$name.txt" "$work/$name.single"
    done
    ls "$work/out-dir" | grep -q partial && fail "temporary files left behind"
    expect_exit 4 "$EWP4" raw -j 4 -o "$work/raw-dir" "$work/note.txt" "${inputs[@]}"
    grep -q "3 converted, 0 damaged, 1 refused, 0 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    [ -e "$work/raw-dir/note.trace" ] && fail "refused file has an output"
    expect_exit 3 "$EWP4" html -j 2 -o "$work/html-dir" "$work/gone.ewp" "${inputs[@]}"
    grep -q "3 converted, 0 damaged, 0 refused, 1 failed" "$work/err" || fail "summary: $(cat "$work/err")"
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
safety)
    # No input is ever written: not as the output, an output's target or the index.
    cp "$SAMPLES/letter.ewp" "$work/doc.ewp"
    cp "$SAMPLES/table.ewp" "$work/other.ewp"
    printf 'my notes\n' >"$work/notes.txt"
    mkdir "$work/here" && cp "$SAMPLES/letter.ewp" "$work/here/a.txt"
    ln -s "$work/doc.ewp" "$work/link.txt"
    while IFS='|' read -r dir named args; do
        pushd "$work/$dir" >/dev/null || exit 1
        # shellcheck disable=SC2086 # the arguments are split on purpose
        expect_exit 2 "$EWP4" $args
        popd >/dev/null || exit 1
        one_line_naming "$named" "overwrite"
    done <<CASES
.|doc.ewp|text --index doc.ewp doc.ewp
.|doc.ewp|text -o doc.ewp doc.ewp
here|a.txt|text -o . a.txt
.|link.txt|text -o link.txt doc.ewp
.|link.txt|text --index link.txt doc.ewp
CASES
    # --index writes only a new file or an index: not notes, not another document.
    for other in notes.txt other.ewp; do
        expect_exit 2 "$EWP4" text --index "$work/$other" "$work/doc.ewp"
        one_line_naming "$work/$other" "is not an index file"
    done
    same "$work/doc.ewp" "$SAMPLES/letter.ewp"
    same "$work/here/a.txt" "$SAMPLES/letter.ewp"
    same "$work/other.ewp" "$SAMPLES/table.ewp"
    grep -qx 'my notes' "$work/notes.txt" || fail "notes.txt was changed"
    [ -L "$work/link.txt" ] || fail "the link to the input was replaced"
    [ ! -e "$work/out-dir" ] || fail "a refused command line made its output directory"

    # A stale index is rebuilt: two records of equal size swapped in place (a
    # paragraph's last line early on, a running line much later), the times
    # put back. The range read through the index is what a read from the start gives.
    cp "$LONG" "$work/long.ewp"
    touch -r "$LONG" "$work/long.ewp"
    expect_exit 0 "$EWP4" text --fields placeholder --index "$work/long.idx" \
        --paragraphs 100-102 "$work/long.ewp"
    python3 -c '
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = struct.unpack_from("<h", data, 3)[0]
records = []
while at + 4 <= len(data):
    length, f1, f2 = struct.unpack_from("<HBB", data, at)
    if length == 0xFFFF:
        break
    records.append((at, length, (f1, f2)))
    at += 4 + length
late = {r[1]: r for r in records[3000:] if r[2] == (0, 16)}
early = next(r for r in records[:60] if r[2] == (4, 0) and r[1] in late)
late = late[early[1]]
size = 4 + early[1]
a, b = early[0], late[0]
data[a:a + size], data[b:b + size] = data[b:b + size], data[a:a + size]
open(path, "r+b").write(data)
' "$work/long.ewp" || fail "could not swap two records"
    touch -r "$LONG" "$work/long.ewp"
    expect_exit 0 "$EWP4" text --fields placeholder --index "$work/long.idx" \
        --paragraphs 100-102 "$work/long.ewp"
    mv "$work/out" "$work/indexed"
    expect_exit 0 "$EWP4" text --fields placeholder "$work/long.ewp"
    sed -n '100,102p' "$work/out" >"$work/from-start"
    same "$work/indexed" "$work/from-start"

    # Writes are checked, standard output too (to the last flush), with the reason.
    # A damaged document's output that never got out is a failed write too.
    if [ -w /dev/full ]; then
        head -c 300 "$SAMPLES/letter.ewp" >"$work/cut-for-full.ewp"
        for args in "info $SAMPLES/letter.ewp $SAMPLES/table.ewp" "--help" "text $SAMPLES/letter.ewp" \
            "text $work/cut-for-full.ewp" "info $work/cut-for-full.ewp"; do
            # shellcheck disable=SC2086 # the arguments are split on purpose
            "$EWP4" $args >/dev/full 2>"$work/err"
            code=$?
            [ "$code" -eq 6 ] || fail "$args >/dev/full exited $code"
            grep -q "standard output.*No space left on device" "$work/err" ||
                fail "$args >/dev/full: $(cat "$work/err")"
        done
    fi

    # An existing output keeps its mode; a link stays a link and its target
    # is written; a read-only output is refused unless --force is given.
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/kept.txt" "$SAMPLES/table.ewp"
    chmod 600 "$work/kept.txt"
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/kept.txt" "$SAMPLES/letter.ewp"
    [ "$(stat -c %a "$work/kept.txt")" = 600 ] || fail "mode became $(stat -c %a "$work/kept.txt")"
    same "$work/kept.txt" "$SAMPLES/expected/letter.txt"
    mkdir "$work/elsewhere"
    printf 'old\n' >"$work/elsewhere/target.txt"
    ln -s elsewhere/target.txt "$work/via-link.txt"
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/via-link.txt" "$SAMPLES/letter.ewp"
    [ -L "$work/via-link.txt" ] || fail "the output link was replaced by a file"
    same "$work/elsewhere/target.txt" "$SAMPLES/expected/letter.txt"
    printf 'keep me\n' >"$work/locked.txt"
    chmod 444 "$work/locked.txt"
    expect_exit 6 "$EWP4" text -o "$work/locked.txt" "$SAMPLES/letter.ewp"
    one_line_naming "$work/locked.txt" "read-only"
    grep -qx 'keep me' "$work/locked.txt" || fail "the read-only output was replaced"
    expect_exit 0 "$EWP4" text --fields placeholder --force -o "$work/locked.txt" "$SAMPLES/letter.ewp"
    same "$work/locked.txt" "$SAMPLES/expected/letter.txt"
    [ "$(stat -c %a "$work/locked.txt")" = 444 ] || fail "forced output lost its mode"
    [ -z "$(find "$work" -name '*.partial')" ] || fail "temporary files left behind"

    # An index that cannot be written: the text is still delivered, with a warning.
    expect_exit 6 "$EWP4" text --fields placeholder --index "$work/missing/x.idx" \
        -o "$work/delivered.txt" "$SAMPLES/letter.ewp"
    one_line_naming "x.idx" "cannot be written"
    same "$work/delivered.txt" "$SAMPLES/expected/letter.txt"
    ;;
damaged)
    # Cut at every byte: never exit 0 without the end marker, never a
    # character for a byte past the end (the end-of-input value is 255).
    size=$(stat -c %s "$SAMPLES/letter.ewp")
    for ((cut = 0; cut < size; cut++)); do
        head -c "$cut" "$SAMPLES/letter.ewp" >"$work/cut.ewp"
        "$EWP4" raw "$work/cut.ewp" >"$work/out" 2>"$work/err"
        code=$?
        if [ "$cut" -lt 11 ]; then
            [ "$code" -eq 4 ] || fail "cut at $cut: exit $code (a header cut short is refused)"
        else
            [ "$code" -eq 9 ] || fail "cut at $cut: exit $code"
            grep -q "cut.ewp: damaged at byte $cut: the file ends before the end marker" "$work/err" ||
                fail "cut at $cut: $(cat "$work/err")"
        fi
        grep -q '^char 255$' "$work/out" && fail "cut at $cut: a character from past the end"
    done
    expect_exit 0 "$EWP4" raw "$SAMPLES/letter.ewp"
    # The long document cut at many places: no U+00A0 (byte 255), and the
    # text up to the cut paragraph is what the whole text begins with.
    "$EWP4" text --fields placeholder "$LONG" >"$work/whole.txt"
    long_size=$(stat -c %s "$LONG")
    for ((i = 1; i < 40; i++)); do
        cut=$((long_size * i / 40 + i))
        head -c "$cut" "$LONG" >"$work/cut.ewp"
        "$EWP4" text --fields placeholder "$work/cut.ewp" >"$work/out" 2>"$work/err"
        code=$?
        [ "$code" -eq 9 ] || fail "long cut at $cut: exit $code"
        grep -q $'\u00a0' "$work/out" && fail "long cut at $cut: U+00A0 from past the end"
        lines=$(wc -l <"$work/out")
        head -n "$((lines - 1))" "$work/out" | cmp -s - <(head -n "$((lines - 1))" "$work/whole.txt") ||
            fail "long cut at $cut: the text before the cut differs"
    done
    # A header alone is damaged too; a batch counts the damaged on their own.
    head -c 16 "$SAMPLES/letter.ewp" >"$work/header-only.ewp"
    expect_exit 9 "$EWP4" text -o "$work/batch" "$SAMPLES/letter.ewp" "$work/header-only.ewp"
    grep -q "1 converted, 1 damaged, 0 refused, 0 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    [ -e "$work/batch/header-only.txt" ] || fail "a damaged document's output is not delivered"
    ;;
memory)
    # Allocations fail once the converter holds more than a limit (a test
    # build of the converter): the long document's reading points pass it
    # (a range keeps them, some 100 KB over the 120 KB a whole conversion
    # holds). Exit 8 naming the file, and a batch goes on and prints its summary.
    export EWP4_MODULE=$EWP4_MODULE_FOR_TESTS
    EWP4_FAIL_NEW_LIVE_ABOVE=170000 "$EWP4_FAILING_NEW" text --fields placeholder --paragraphs 1- \
        -o "$work/out-dir" "$LONG" "$SAMPLES/letter.ewp" "$SAMPLES/table.ewp" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -eq 8 ] || fail "exit $code, expected 8: $(cat "$work/err")"
    grep -qF "$LONG: out of memory" "$work/err" || fail "no out-of-memory line: $(cat "$work/err")"
    grep -q "2 converted, 0 damaged, 0 refused, 1 failed" "$work/err" || fail "summary: $(cat "$work/err")"
    same "$work/out-dir/letter.txt" "$SAMPLES/expected/letter.txt"
    # A whole conversion keeps no points: the same limit passes.
    EWP4_FAIL_NEW_LIVE_ABOVE=170000 "$EWP4_FAILING_NEW" text --fields placeholder "$LONG" \
        >"$work/long.txt" 2>"$work/err" || fail "whole conversion: $(cat "$work/err")"
    same "$work/long.txt" <("$EWP4" text --fields placeholder "$LONG")
    # At any size limit: exit 0 or 8 with a message, never a crash.
    # (From 32 bytes up: the static objects made before main need that much.)
    for limit in 32 100 1000 10000 100000; do
        EWP4_FAIL_NEW_ABOVE=$limit "$EWP4_FAILING_NEW" text "$SAMPLES/letter.ewp" >/dev/null 2>"$work/err"
        code=$?
        [ "$code" -eq 0 ] || { [ "$code" -eq 8 ] && grep -q "out of memory" "$work/err"; } ||
            fail "limit $limit: exit $code: $(cat "$work/err")"
    done
    # Under a small address-space limit, where the converter starts at all
    # (not under a sanitizer or valgrind): the thread that waits for signals
    # once asked for more stack than the limit left, and the converter aborted.
    if (ulimit -v 12000 && "$EWP4" --version >/dev/null 2>&1); then
        (ulimit -v 12000 && exec "$EWP4" text --fields placeholder "$SAMPLES/letter.ewp") \
            >"$work/small.txt" 2>"$work/err" || fail "under 12 MB: exit $?: $(cat "$work/err")"
        same "$work/small.txt" "$SAMPLES/expected/letter.txt"
    fi
    ;;
signals)
    # SIGINT and SIGTERM during a batch: no temporary file left, the summary
    # printed, exit 130 or 143.
    set -m # background jobs keep SIGINT
    inputs=()
    for i in $(seq 1 60); do
        ln -s "$LONG" "$work/long$i.ewp"
        inputs+=("$work/long$i.ewp")
    done
    for signal in INT TERM; do
        "$EWP4" html -j 2 -o "$work/out-$signal" "${inputs[@]}" 2>"$work/err-$signal" &
        pid=$!
        for _ in $(seq 1 200); do
            [ -n "$(ls "$work/out-$signal" 2>/dev/null)" ] && break
            sleep 0.05
        done
        kill -"$signal" "$pid"
        wait "$pid"
        code=$?
        want=$([ "$signal" = INT ] && echo 130 || echo 143)
        [ "$code" -eq "$want" ] || fail "SIG$signal: exit $code, expected $want"
        grep -q "interrupted: .* converted, .* not converted" "$work/err-$signal" ||
            fail "SIG$signal: no summary: $(cat "$work/err-$signal")"
        [ -z "$(find "$work/out-$signal" -name '*.partial')" ] ||
            fail "SIG$signal: temporary files left behind"
    done
    ;;
habits)
    letter=$SAMPLES/letter.ewp table=$SAMPLES/table.ewp
    # Options as other tools take them: --opt=value, -jN, bundled flags.
    for args in "--jobs=2 -o $work/eq" "-j2 -o $work/eq" "-qj2 -o $work/eq" "-q -j 2 -o $work/eq" \
        "--output=$work/eq" "-o$work/eq"; do
        rm -rf "$work/eq"
        # shellcheck disable=SC2086 # the arguments are split on purpose
        expect_exit 0 "$EWP4" text --fields=placeholder $args "$letter" "$table"
        same "$work/eq/letter.txt" "$SAMPLES/expected/letter.txt"
    done
    # Help per command, on standard output; 'help COMMAND' says the same.
    expect_exit 0 "$EWP4" text --help
    grep -q "Usage: ewp4 text" "$work/out" || fail "text --help: $(head -3 "$work/out")"
    grep -q -- "--paragraphs" "$work/out" || fail "text --help lacks --paragraphs"
    grep -q -- "--json" "$work/out" && fail "text --help shows info's --json"
    cp "$work/out" "$work/text-help"
    expect_exit 0 "$EWP4" help text
    same "$work/out" "$work/text-help"
    expect_exit 0 "$EWP4" info --help
    grep -q -- "--json" "$work/out" || fail "info --help lacks --json"
    # Every option is in the general help.
    expect_exit 0 "$EWP4" --help
    for option in --output --jobs --paragraphs --index --fields --recursive --no-clobber --force \
        --quiet --buffer-kb --module --json --version; do
        grep -q -- "$option" "$work/out" || fail "--help lacks $option"
    done
    expect_exit 0 "$EWP4" -V
    grep -qE '^ewp4 [0-9]+\.[0-9]+\.[0-9]+$' "$work/out" || fail "-V: $(cat "$work/out")"
    expect_exit 0 "$EWP4" --version
    # Usage errors and unknown commands: standard error, exit 2, nothing on standard output.
    while IFS='|' read -r what reason args; do
        # shellcheck disable=SC2086 # the arguments are split on purpose
        expect_exit 2 "$EWP4" $args
        [ -s "$work/out" ] && fail "$args wrote to standard output"
        grep -qF -- "$what" "$work/err" || fail "$args: error does not name '$what': $(cat "$work/err")"
        grep -qF -- "$reason" "$work/err" || fail "$args: error does not say '$reason': $(cat "$work/err")"
    done <<CASES
foo|unknown command|help foo
frobnicate|unknown command|frobnicate $letter
99999999999999|too large|text --paragraphs 1-99999999999999 $letter
-o|not expected|info -o $work/x $letter
--paragraphs|not expected|info --paragraphs 2 $letter
--json|not expected|text --json $letter
-n|needs -o|text -n $letter
CASES
    expect_exit 2 "$EWP4"
    [ -s "$work/out" ] && fail "no arguments wrote to standard output"
    grep -q "usage: ewp4 COMMAND" "$work/err" || fail "no arguments: $(cat "$work/err")"

    # The output rule: one input and -o FILE writes the file; -o ending in /
    # or naming a directory writes into it.
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/one.txt" "$letter"
    same "$work/one.txt" "$SAMPLES/expected/letter.txt"
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/slash/" "$letter"
    same "$work/slash/letter.txt" "$SAMPLES/expected/letter.txt"
    mkdir "$work/existing"
    expect_exit 0 "$EWP4" text --fields placeholder -o "$work/existing" "$letter"
    same "$work/existing/letter.txt" "$SAMPLES/expected/letter.txt"

    # -r: the documents under a tree (by content, not name), same-named files
    # in different folders kept apart; -n skips what is up to date.
    mkdir -p "$work/tree/a/deep" "$work/tree/b"
    cp "$letter" "$work/tree/a/deep/same.ewp"
    cp "$table" "$work/tree/b/same.ewp"
    cp "$letter" "$work/tree/b/no-extension"
    printf 'not a document\n' >"$work/tree/a/notes.ewp"
    expect_exit 0 "$EWP4" text --fields placeholder -r -n -o "$work/tree-out" "$work/tree"
    grep -q "3 converted, 0 damaged, 0 refused, 0 failed" "$work/err" || fail "-r summary: $(cat "$work/err")"
    same "$work/tree-out/a/deep/same.txt" "$SAMPLES/expected/letter.txt"
    same "$work/tree-out/b/same.txt" "$SAMPLES/expected/table.txt"
    same "$work/tree-out/b/no-extension.txt" "$SAMPLES/expected/letter.txt"
    [ -e "$work/tree-out/a/notes.txt" ] && fail "-r converted a file that is no document"
    touch -d '1 hour ago' "$work/tree-out/b/same.txt"
    expect_exit 0 "$EWP4" text --fields placeholder -r -n -o "$work/tree-out" "$work/tree"
    grep -q "1 converted, 0 damaged, 0 refused, 0 failed, 2 skipped (up to date)" "$work/err" ||
        fail "-n summary: $(cat "$work/err")"
    # What -r cannot read is named and fails, never passed over in silence.
    mkfifo "$work/tree/b/pipe.ewp"
    ln -s "$work/tree/gone.ewp" "$work/tree/a/dangling.ewp"
    expect_exit 3 timeout 20 "$EWP4" text --fields placeholder -r -n -o "$work/tree-out" "$work/tree"
    grep -q "0 converted, 0 damaged, 0 refused, 2 failed, 3 skipped (up to date)" "$work/err" ||
        fail "-r with a pipe and a dangling link: $(cat "$work/err")"
    grep -q "pipe.ewp.*not a regular file: a named pipe (FIFO)" "$work/err" || fail "the pipe unnamed"
    grep -q "dangling.ewp.*a link to nothing" "$work/err" || fail "the dangling link unnamed"
    rm "$work/tree/b/pipe.ewp" "$work/tree/a/dangling.ewp"

    # '-': standard input in, standard output out, no temporary file left.
    export TMPDIR=$work/tmp
    mkdir -p "$TMPDIR"
    "$EWP4" text --fields placeholder - <"$letter" >"$work/out" 2>"$work/err" || fail "stdin: $(cat "$work/err")"
    same "$work/out" "$SAMPLES/expected/letter.txt"
    cat "$letter" | "$EWP4" raw - >"$work/out" 2>"$work/err" || fail "piped stdin: $(cat "$work/err")"
    same "$work/out" "$SAMPLES/expected/letter.raw"
    [ -z "$(ls "$TMPDIR")" ] || fail "standard input's copy left behind: $(ls "$TMPDIR")"
    unset TMPDIR

    # SOURCE_DATE_EPOCH dates the fields, the same on every run.
    SOURCE_DATE_EPOCH=1700000000 "$EWP4" text "$letter" >"$work/epoch1"
    grep -qx 'Date: 2023-11-14' "$work/epoch1" || fail "SOURCE_DATE_EPOCH date: $(grep Date "$work/epoch1")"
    grep -q 'at 22:13 today\.$' "$work/epoch1" || fail "SOURCE_DATE_EPOCH time"
    sleep 1
    SOURCE_DATE_EPOCH=1700000000 "$EWP4" html "$letter" >"$work/epoch-a.html"
    SOURCE_DATE_EPOCH=1700000000 "$EWP4" html "$letter" >"$work/epoch-b.html"
    same "$work/epoch-a.html" "$work/epoch-b.html"

    # The progress bar fits a narrow terminal and redraws in place.
    if command -v script >/dev/null; then
        mkdir -p "$work/many"
        for i in $(seq 1 20); do cp "$letter" "$work/many/l$i.ewp"; done
        script -qec "stty cols 32; '$EWP4' text -o '$work/many-out' $work/many/*.ewp" /dev/null \
            >"$work/tty" 2>&1 </dev/null
        tr -d '\n' <"$work/tty" | tr '\r' '\n' | grep '/20' |
            awk 'length($0) > 31 { bad = 1 } END { exit bad }' ||
            fail "a progress line is wider than 32 columns: $(cat -A "$work/tty" | head -3)"
        [ "$(tr -cd '\n' <"$work/tty" | wc -c)" -le 3 ] || fail "the bar took new lines: $(cat -A "$work/tty")"
        grep -q "20/20" "$work/tty" || fail "the bar did not count to the end"
    fi
    ;;
info_json)
    # One JSON object per line, one per file, with the documented fields.
    printf 'plain text, not a document\n' >"$work/note.txt"
    head -c 200 "$SAMPLES/letter.ewp" >"$work/cut.ewp"
    expect_exit 9 "$EWP4" info --json "$SAMPLES/letter.ewp" "$work/cut.ewp" "$work/note.txt" \
        "$work/missing.ewp"
    python3 - "$work/out" <<'PY' || fail "info --json: $(cat "$work/out")"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 4, lines
letter, cut, note, missing = (json.loads(line) for line in lines)
keys = ["file", "status", "reason", "format", "open_result", "text_start", "font_table",
        "records", "paragraphs", "pages", "end_marker", "damage"]
for record in (letter, cut, note, missing):
    assert list(record) == keys, list(record)
assert letter["status"] == "document" and letter["reason"] is None and letter["damage"] is None
assert letter["format"] == "Enable Word Processor 4.x" and letter["open_result"] == 0
assert letter["text_start"] == 16 and letter["paragraphs"] == 14 and letter["pages"] == 1
assert letter["font_table"] == {"rows": 2, "fonts": [{"row": 0, "font": 1, "size": 12},
                                                    {"row": 1, "font": 2, "size": 14}]}
assert letter["records"] == {"text": 9, "empty": 6, "ruler": 1, "format": 0, "font_table": 1,
                             "other": 0}
assert letter["end_marker"] is True
assert cut["status"] == "damaged" and cut["end_marker"] is False
assert cut["damage"] == {"offset": 200, "what": "the file ends before the end marker"}
assert note["status"] == "refused" and note["open_result"] == 11 and note["records"] is None
assert "not an Enable" in note["reason"]
assert missing["status"] == "error" and "No such file" in missing["reason"]
assert missing["open_result"] is None
PY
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
