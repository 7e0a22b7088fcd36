#!/usr/bin/env bash
# The formats in the programs people open them with:
#   office_clients.sh WORK DOCUMENT...
# LibreOffice (headless) opens each document as DOCX, ODT and HTML: the text
# it extracts is `ewp4 text` paragraph for paragraph, tabs included, and its
# PDF has a page per page break plus one (for documents whose pages fit a
# printed page: those named *features* and the samples). pandoc finds the
# character formats in the DOCX and reads the Markdown back.
# Environment: EWP4 (the converter). Skips (77) without soffice or pandoc.
set -uo pipefail
work=$1; shift
command -v soffice >/dev/null && command -v pandoc >/dev/null && command -v pdfinfo >/dev/null ||
    { echo "SKIP: soffice, pandoc or pdfinfo is not installed"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each LibreOffice run has its own profile, so parallel runs do not meet.
office() { timeout 600 soffice -env:UserInstallation="file://$work/profile" --headless "$@" \
    >>"$work/soffice.log" 2>&1; }

# What the two texts may differ in: LibreOffice updates the date and time
# fields, counts page numbers only when it lays out pages (its text export
# shows 0), writes a byte-order mark and CR LF, and keeps the non-breaking
# hyphen that text output writes as '-'. Form feeds are text output's page breaks.
normalise() {
    sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' -e 's/\xE2\x80\x91/-/g' -e 's/\f//g' \
        -e 's/[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}/DATE/g' -e 's/\b[0-9]\{2\}:[0-9]\{2\}\b/TIME/g' \
        -e 's/\b\(page\|Page\) [0-9]\+/\1 N/g' "$1"
}

names=()
for doc in "$@"; do
    name=$(basename "$doc" .ewp)
    names+=("$name")
    "$EWP4" text -o "$work/$name.txt" "$doc" || fail "text of $name"
    for format in docx odt html md; do
        "$EWP4" "$format" -o "$work/$name.$format" "$doc" || fail "$format of $name"
    done
done

cd "$work" || exit 1
mkdir -p lo-docx lo-odt lo-html
for format in docx odt; do
    office --convert-to txt:Text --outdir "lo-$format" "${names[@]/%/.$format}"
    office --convert-to pdf --outdir "lo-$format" "${names[@]/%/.$format}"
done
# As a text document, not a web page: what opening it in the word processor does.
office --infilter="HTML (StarWriter)" --convert-to txt:Text --outdir lo-html "${names[@]/%/.html}"
office --infilter="HTML (StarWriter)" --convert-to pdf --outdir lo-html "${names[@]/%/.html}"

for name in "${names[@]}"; do
    breaks=$(tr -cd '\f' <"$name.txt" | wc -c)
    for format in docx odt html; do
        if [ ! -s "lo-$format/$name.txt" ]; then
            fail "LibreOffice made no text of $name.$format"
            continue
        fi
        diff <(normalise "$name.txt") <(normalise "lo-$format/$name.txt") >"$name.$format.diff" ||
            { fail "$name.$format: LibreOffice's text differs"; head -8 "$name.$format.diff"; }
        pages=$(pdfinfo "lo-$format/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        case $name in
        *features* | letter | table)
            [ "$pages" = $((breaks + 1)) ] ||
                fail "$name.$format: ${pages:-no} PDF pages for $breaks page breaks"
            ;;
        *)  # pages longer than a printed page: at least one page per break
            [ "${pages:-0}" -gt "$breaks" ] ||
                fail "$name.$format: ${pages:-no} PDF pages for $breaks page breaks"
            ;;
        esac
    done
done

# Page-number fields are fields: on each PDF page, that page's number.
for format in docx odt; do
    for page in 1 2 3; do
        pdftotext -f $page -l $page "lo-$format/features.pdf" - 2>/dev/null |
            grep -q "Page $page\b" || fail "features.$format: page $page does not show its number"
    done
done

# pandoc finds every character format where the document has it, and reads
# the Markdown back to the same text and formats.
runs_of() {  # runs_of FILE FORMAT: "Kind: text" for each formatted run
    pandoc -f "$2" -t json "$1" | python3 -c '
import json, sys
kinds = {"Emph", "Strong", "Strikeout", "Superscript", "Subscript", "Underline"}
def text(node):
    if isinstance(node, dict):
        if node.get("t") == "Str": return node["c"]
        if node.get("t") == "Space": return " "
        return text(node.get("c", []))
    if isinstance(node, list): return "".join(text(n) for n in node)
    return ""
def walk(node):
    if isinstance(node, dict):
        if node.get("t") in kinds: print(node["t"] + ": " + text(node["c"]))
        walk(node.get("c"))
    elif isinstance(node, list):
        for n in node: walk(n)
walk(json.load(sys.stdin)["blocks"])'
}
expected_runs="Strong: Features
Strong: bold
Emph: italic
Underline: under
Strikeout: struck
Superscript: 2
Subscript: 2"
if [ -e features.docx ]; then
    [ "$(runs_of features.docx docx)" = "$expected_runs" ] ||
        fail "pandoc's runs of features.docx: $(runs_of features.docx docx | tr '\n' ';')"
    # Markdown: underline, superscript and subscript are inline HTML there.
    md_runs=$(runs_of features.md commonmark_x | tr '\n' ';')
    [ "$md_runs" = "Strong: Features;Strong: bold;Emph: italic;Strikeout: struck;" ] ||
        fail "pandoc's runs of features.md: $md_runs"
    pandoc -f commonmark_x -t plain --wrap=none features.md | grep -qF 'Stars *a* _b_ <tag> & [x](y) `c` ~z~ #5 | \ ok' ||
        fail "features.md: the markup characters do not read back as text"
    pandoc -f commonmark_x -t plain --wrap=none features.md | grep -qx '1. not a list' ||
        fail "features.md: a paragraph became a list"
    # The extensions' markup characters read back as text in each reader.
    marks=$(grep -m1 '^Marks' features.txt)
    for reader in commonmark gfm commonmark_x; do
        pandoc -f "$reader" -t plain --wrap=none features.md | grep -qxF "$marks" ||
            fail "features.md through $reader: '$marks' does not read back as text"
    done
fi
# Readers without fields keep their values: they stand in the DOCX's text.
if [ -e features.docx ]; then
    pandoc -f docx -t plain --wrap=none features.docx |
        grep -qE '^Page 1, on [0-9]{4}-[0-9]{2}-[0-9]{2} at [0-9]{2}:[0-9]{2}, well' ||
        fail "pandoc's text of features.docx lost the field values"
fi
if [ -e letter.docx ]; then
    runs=$(runs_of letter.docx docx | tr '\n' ';')
    for run in "Strong: twelve brass hinges" "Emph: express post" "Underline: Monday" "Strikeout: (acting)"; do
        [[ $runs == *"$run"* ]] || fail "pandoc finds no '$run' in letter.docx: $runs"
    done
fi

# The table sample as LibreOffice prints it, to look at.
[ -e lo-docx/table.pdf ] && pdftoppm -r 60 -png -f 1 -l 1 lo-docx/table.pdf table-docx-page

if [ "$failures" -gt 0 ]; then
    echo "office clients: $failures failed"
    exit 1
fi
echo "office clients: passed"
