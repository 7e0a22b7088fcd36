#!/usr/bin/env bash
# The layout check: the documents of each case (ewp4_make_layout_cases) as
# HTML, DOCX and ODT, opened where people look at them, and the positions of
# their words measured against the layout's rules (check_layout.py): HTML in
# Chromium (word boxes through the DOM; printed on Letter and A4), DOCX and
# ODT as LibreOffice prints them (pdftotext -bbox).
#   check.sh EWP4 MAKE_CASES WORK
# Leaves a picture of each case in each format in WORK/shots.
set -uo pipefail
ewp4=$1 make_cases=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/shots"
"$make_cases" "$work" || exit 1
cases=(noruler tabs hanging wide)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for c in "${cases[@]}"; do
    for format in html docx odt; do
        "$ewp4" "$format" -o "$work/$c.$format" "$work/$c.ewp" || fail "ewp4 $format of $c"
    done
done

# Each LibreOffice run has its own profile, so parallel runs do not meet.
(cd "$work" && for format in docx odt; do
    mkdir -p "lo-$format"
    timeout 600 soffice -env:UserInstallation="file://$work/profile" --headless \
        --convert-to pdf --outdir "lo-$format" "${cases[@]/%/.$format}" >>soffice.log 2>&1
done)
pages=()
for c in "${cases[@]}"; do pages+=("$work/$c.html"); done
(cd "$here" && timeout 300 node measure_html.mjs "$work" "${pages[@]}") ||
    fail "Chromium did not measure the HTML"

for c in "${cases[@]}"; do
    files=("$work/$c-html.json" "$work/$c-html-letter.pdf" "$work/$c-html-a4.pdf"
        "$work/lo-docx/$c.pdf" "$work/lo-odt/$c.pdf")
    for f in "${files[@]}"; do [ -s "$f" ] || fail "$c: no $f"; done
    python3 "$here/check_layout.py" "$c" "${files[@]}" || fail "$c: the layout's rules"
    cp "$work/$c-html.png" "$work/shots/layout-$c-html.png"
    for format in docx odt; do
        pdftoppm -r 72 -png -singlefile -f 1 -l 1 "$work/lo-$format/$c.pdf" \
            "$work/shots/layout-$c-$format"
    done
    pdftoppm -r 72 -png -singlefile -f 1 -l 1 "$work/$c-html-a4.pdf" \
        "$work/shots/layout-$c-html-a4-print"
done

if [ "$failures" -gt 0 ]; then
    echo "layout check: $failures failed"
    exit 1
fi
echo "layout check: passed (pictures in $work/shots)"
