// Writes the documents of the layout check (tests/layout/check.sh), one per
// case, into a folder:
//   ewp4_make_layout_cases FOLDER
// noruler  text before any ruler: the whole line
// tabs     margin 9, stops 19 and 49, text after tabs that runs past the line
//          or starts at its end
// hanging  margin 10, numbered items hanging at an indent mark (column 14),
//          then an item with a stop left of its indent
// wide     a right margin at column 100, then a left margin at column 200
#include <cstdio>
#include <string>

#include "document_builder.h"
#include "host/output_file.h"

using namespace std::literals;

namespace {

constexpr std::string_view kWords =
    "Wrapping words keep going along the line until the right margin makes them "
    "turn back to the left side of the text, as every reader expects of a page.";

void Para(DocumentBuilder& doc, std::string_view text) {
    doc.Text(TextLine(0x10, text), kTextF1Paragraph);
}

// A ruler string: 'L' at column `left`, then the codes of `stops` (column,
// code) in order, then 'R' at column `right`.
Bytes RulerAt(int left, std::initializer_list<std::pair<int, char>> stops, int right) {
    Bytes ruler;
    int column = 0;
    auto skipTo = [&](int to) {
        while (column < to) {
            const int n = std::min(255, to - column);
            ruler.insert(ruler.end(), {0xF4, static_cast<uint8_t>(n), '-'});
            column += n;
        }
    };
    skipTo(left);
    ruler.push_back('L');
    ++column;
    for (auto [at, code] : stops) {
        skipTo(at);
        ruler.push_back(static_cast<uint8_t>(code));
        ++column;
    }
    skipTo(right);
    ruler.push_back('R');
    return ruler;
}

Bytes NoRuler() {
    DocumentBuilder doc;
    Para(doc, "NoRuler " + std::string(kWords) + " " + std::string(kWords));
    Para(doc, "Short line.");
    return doc.End().Build();
}

Bytes Tabs() {
    DocumentBuilder doc;
    doc.Ruler(RulerAt(9, {{19, 'T'}, {49, 'T'}}, 75));
    Para(doc, "Margin 9; stops 19, 49: a\tb.");
    Para(doc, "Term:\tDefinition " + std::string(kWords));
    Para(doc, "\tIndented " + std::string(kWords));
    Para(doc, "One\tTwo\tThree " + std::string(kWords));
    // The text before the tab ends two columns short of the right margin.
    Para(doc, std::string(64, 'x') + "\tEnd of the line.");
    return doc.End().Build();
}

Bytes Hanging() {
    DocumentBuilder doc;
    doc.Ruler(RulerAt(10, {{14, 'T'}, {15, '1'}}, 75));
    Para(doc, "Before " + std::string(kWords));
    Para(doc, "1.\t# Alpha " + std::string(kWords));
    Para(doc, "2.\t# Beta " + std::string(kWords));
    Para(doc, "After " + std::string(kWords));
    // An indent at column 14 with a stop left of it, at 12.
    doc.Ruler(RulerAt(10, {{12, 'T'}, {14, 'T'}, {15, '1'}}, 75));
    Para(doc, "A\tB\t# Gamma " + std::string(kWords));
    return doc.End().Build();
}

Bytes Wide() {
    DocumentBuilder doc;
    doc.Ruler(RulerAt(0, {}, 100));
    Para(doc, "Wide " + std::string(kWords) + " " + std::string(kWords));
    doc.Ruler(RulerAt(200, {}, 210));
    Para(doc, "Far " + std::string(kWords));
    return doc.End().Build();
}

bool Write(const std::string& folder, const char* name, const Bytes& bytes) {
    const std::string path = folder + "/" + name + ".ewp";
    std::string why;
    if (ewp4host::WriteFileAtomically(
            path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &why))
        return true;
    std::fprintf(stderr, "ewp4_make_layout_cases: cannot write %s: %s\n", path.c_str(),
                 why.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ewp4_make_layout_cases FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = Write(folder, "noruler", NoRuler()) && Write(folder, "tabs", Tabs()) &&
                    Write(folder, "hanging", Hanging()) && Write(folder, "wide", Wide());
    return ok ? 0 : 1;
}
