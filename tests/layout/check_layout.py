#!/usr/bin/env python3
"""Measures where the words of a layout case stand and checks them against
the layout's rules (host/layout.h), in points from the page's left edge.

    check_layout.py CASE FILE...

FILE is a PDF (its word boxes from `pdftotext -bbox`) or the JSON that
measure_html.mjs writes from the DOM. The line is 540 points centred on the
page; a ruler column is 7.2 points of 12-point fixed-pitch text. Prints one
line per failed rule and exits 1 when any failed.
"""
import html
import json
import re
import subprocess
import sys

LINE = 540.0
COLUMN = 7.2
NEAR = 2.0  # points a position may be off


class Page:
    def __init__(self, width, words):
        self.width = width
        self.words = words  # (text, x0, y0, x1, y1), in reading order
        self.margin = (width - LINE) / 2


def pages_of(path):
    if path.endswith(".json"):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return [Page(p["width"], [(w["text"], w["x0"], w["y0"], w["x1"], w["y1"])
                                  for w in p["words"]]) for p in data["pages"]]
    xml = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, capture_output=True,
                         text=True).stdout
    pages = []
    for page in re.finditer(r'<page width="([\d.]+)" height="[\d.]+">(.*?)</page>', xml, re.S):
        words = [(html.unescape(m.group(5)), float(m.group(1)), float(m.group(2)),
                  float(m.group(3)), float(m.group(4)))
                 for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                                      r'yMax="([\d.]+)">(.*?)</word>', page.group(2))]
        pages.append(Page(float(page.group(1)), words))
    return pages


def lines_of(words):
    """Words grouped into lines by their top, top to bottom, left to right."""
    lines = []
    for w in sorted(words, key=lambda w: (round(w[2]), w[1])):
        if lines and abs(lines[-1][0][2] - w[2]) < 3:
            lines[-1].append(w)
        else:
            lines.append([w])
    return [sorted(line, key=lambda w: w[1]) for line in lines]


class Check:
    def __init__(self, label, page):
        self.label = label
        self.page = page
        self.lines = lines_of(page.words)
        self.failures = 0

    def fail(self, message):
        print(f"FAIL {self.label}: {message}")
        self.failures += 1

    def word(self, text):
        for w in self.page.words:
            if w[0] == text:
                return w
        self.fail(f"no word '{text}'")
        return None

    def at(self, text, column, what):
        """The word starts at `column` of the ruler (from the line's left edge)."""
        w = self.word(text)
        if w is None:
            return
        want = self.page.margin + column * COLUMN
        if abs(w[1] - want) > NEAR:
            self.fail(f"{what}: '{text}' starts at {w[1]:.1f} pt, not {want:.1f} (column {column})")

    def paragraph(self, first, next_first):
        """The lines from the one starting with `first` to the one before `next_first`."""
        out, inside = [], False
        for line in self.lines:
            if line[0][0] == first:
                inside = True
            elif next_first is not None and line[0][0] == next_first:
                inside = False
            if inside:
                out.append(line)
        if not out:
            self.fail(f"no line starts with '{first}'")
        return out

    def wraps_inside(self, lines, left_column, what, right=None):
        """Two lines or more, every line after the first starting at `left_column`, none
        past the right edge (`right` points from the page's left edge; the line's end)."""
        right = self.page.margin + LINE if right is None else right
        if len(lines) < 2:
            self.fail(f"{what}: {len(lines)} line(s), the text did not wrap")
        for line in lines[1:]:
            want = self.page.margin + left_column * COLUMN
            if abs(line[0][1] - want) > NEAR:
                self.fail(f"{what}: a line starts at {line[0][1]:.1f} pt, not {want:.1f}")
        for line in lines:
            if line[-1][3] > right + NEAR:
                self.fail(f"{what}: '{line[-1][0]}' ends at {line[-1][3]:.1f} pt, past {right:.1f}")

    def on_paper(self):
        for w in self.page.words:
            if w[1] < -0.5 or w[3] > self.page.width + 0.5:
                self.fail(f"'{w[0]}' at {w[1]:.1f}..{w[3]:.1f} pt is off the {self.page.width:.0f}"
                          f"-point page")
                return


def noruler(c):
    lines = c.paragraph("NoRuler", "Short")
    c.at("NoRuler", 0, "the first line")
    c.wraps_inside(lines, 0, "the paragraph")
    # Filled: every line but the last ends within two words of the line's end.
    for line in lines[:-1]:
        if line[-1][3] < c.page.margin + LINE - 12 * COLUMN:
            c.fail(f"a line ends at {line[-1][3]:.1f} pt: the line is not filled")


def tabs(c):
    a, b = c.word("a"), c.word("b.")
    if a and b and b[1] < a[3]:
        c.fail("the text after the tab overprints the text before it")
    c.at("b.", 49, "after 'a', the first stop past the text")
    c.at("Definition", 19, "after 'Term:'")
    c.wraps_inside(c.paragraph("Term:", None)[:3], 9, "the definition")
    c.at("Indented", 19, "a first-line tab")
    c.at("Two", 19, "the second column")
    c.at("Three", 49, "the third column")
    c.wraps_inside(c.paragraph("One", "x" * 64), 9, "the row's text")
    # No stop left on the line: the tab starts the next line, at its first stop.
    c.at("End", 19, "after a tab with no stop left on its line")
    x, end = c.word("x" * 64), c.word("End")
    if x and end and end[2] <= x[2]:
        c.fail("the text after a tab with no stop left stays on the tab's line")


def hanging(c):
    c.at("Before", 10, "a paragraph of the ruler")
    for number, text in (("1.", "Alpha"), ("2.", "Beta")):
        c.at(number, 10, "the item's number, at the ruler's margin")
        c.at(text, 14, "the item's text, at the indent")
    c.wraps_inside(c.paragraph("1.", "2."), 14, "the first item")
    c.at("After", 10, "the paragraph after the items")
    c.at("B", 12, "a stop left of the indent")
    c.at("Gamma", 14, "the text after it, at the indent")
    c.wraps_inside(c.paragraph("A", None), 14, "the item with a stop left of its indent")


def wide(c):
    lines = c.paragraph("Wide", "Far")
    c.at("Wide", 0, "the wide paragraph")
    c.wraps_inside(lines, 0, "the wide paragraph", right=c.page.width)
    # Where the page's margin has room for a word (Letter, not A4), the lines use it.
    if c.page.margin >= 8 * COLUMN and max(line[-1][3] for line in lines) < c.page.margin + LINE + COLUMN:
        c.fail("the wide ruler's lines end inside the 540-point line")


CASES = {"noruler": noruler, "tabs": tabs, "hanging": hanging, "wide": wide}


def main():
    case, files = sys.argv[1], sys.argv[2:]
    failures = 0
    for path in files:
        pages = pages_of(path)
        if not pages:
            print(f"FAIL {path}: no page")
            failures += 1
            continue
        for number, page in enumerate(pages, 1):
            c = Check(f"{path} page {number}", page)
            c.on_paper()
            if number == 1:
                CASES[case](c)
            failures += c.failures
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
