#!/usr/bin/env bash
# ewp4 md, docx and odt as commands: golden Markdown, the same ranges,
# batches and output rules as text and html, the same bytes every time.
# Environment: EWP4, SAMPLES, LONG, WORK (as for cli_test.sh).
set -uo pipefail
work="$WORK/formats"
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/checks.sh"

for sample in letter table; do
    expect_exit 0 "$EWP4" md --fields placeholder "$SAMPLES/$sample.ewp"
    same "$work/out" "$SAMPLES/expected/$sample.md"
done

formats=(md)
"$EWP4" --help | grep -q '^  docx' && formats+=(docx odt)
inputs=("$SAMPLES/letter.ewp" "$SAMPLES/table.ewp" "$LONG")
printf 'plain text, not a document\n' >"$work/note.txt"
for format in "${formats[@]}"; do
    # A batch is the single conversions, byte for byte, with nothing left behind.
    expect_exit 0 "$EWP4" "$format" --fields placeholder -j 3 -o "$work/$format" "${inputs[@]}"
    for input in "${inputs[@]}"; do
        name=$(basename "$input" .ewp)
        "$EWP4" "$format" --fields placeholder -o "$work/$name.single.$format" "$input"
        cmp -s "$work/$format/$name.$format" "$work/$name.single.$format" ||
            fail "$format of $name: the batch and the single conversion differ"
    done
    ls "$work/$format" | grep -q partial && fail "$format: temporary files left behind"
    # A range from the index is the same range read from the start.
    expect_exit 0 "$EWP4" "$format" --fields placeholder --paragraphs 30628-30630 \
        -o "$work/range.$format" "$LONG"
    expect_exit 0 "$EWP4" "$format" --fields placeholder --paragraphs 30628-30630 \
        --index "$work/long.idx" -o "$work/range-indexed.$format" "$LONG"
    cmp -s "$work/range.$format" "$work/range-indexed.$format" || fail "$format: indexed range differs"
    # Failures write nothing and leave what was there.
    echo kept >"$work/kept.$format"
    expect_exit 7 "$EWP4" "$format" --paragraphs 50000- -o "$work/kept.$format" "$LONG"
    expect_exit 4 "$EWP4" "$format" -o "$work/kept.$format" "$work/note.txt"
    [ "$(cat "$work/kept.$format")" = kept ] || fail "$format: a failed conversion replaced its output"
    ls "$work" | grep -q partial && fail "$format: temporary files left behind"
done

if [ "$failures" -gt 0 ]; then
    echo "formats: $failures failed"
    exit 1
fi
echo "formats: passed"
