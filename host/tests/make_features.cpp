// Writes features.ewp, the office-format test document: every attribute,
// every special, the four kinds of tab stop, alignment, indents, line
// spacing, empty paragraphs, characters that are markup elsewhere, and three
// pages that each fit on a printed page.
//   ewp4_make_features FILE
#include <cstdio>
#include <string>

#include "document_builder.h"
#include "host/output_file.h"

using namespace std::literals;

namespace {

Bytes L(uint8_t attributes, std::string_view text) { return TextLine(attributes, text); }

void Para(DocumentBuilder& doc, uint8_t attributes, std::string_view text) {
    doc.Text(L(attributes, text), kTextF1Paragraph);
}

Bytes Features() {
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, 140}});
    doc.Ruler(B("L\xF4\x3F-R"));
    Para(doc, 0x04,
         "\xF8\xE7\x01\xF8\xE6\x01"
         "Features"sv);
    Para(doc, 0x10,
         "\xF8\xE6\x00Plain \xF8\x04"
         "bold\xF8\x10 \xF8\x40"
         "italic\xF8\x10 \xF8\x08under\xF8\x10 \xF8\xFD\x04Ostruck\xF8\xFD\x04O x\xF8\xC0"
         "2\xF8\x10 H\xF8\x80"
         "2\xF8\x10O."sv);
    doc.Empty();
    Para(doc, 0x10, "Stars *a* _b_ <tag> & [x](y) `c` ~z~ #5 | \\ ok");
    Para(doc, 0x10, "1. not a list");
    Para(doc, 0x10,
         "Marks 2^10^ H~2~O {#id .c} :smile: $x$ \\---- a -- b... \"q\" 's' ==m== "
         "www.example.com a@b.org http://x.org [^1] ok");
    Para(doc, 0x10, "Page \x07, on %date at %time, well\xC4known.");
    doc.Empty();
    doc.Format("pg", 10, 10);  // a new page
    // Stops: left at column 20, right at 35, centre at 45, decimal ',' at 54.
    doc.Ruler(B("L\xF4\x13-T\xF4\x09-\xF4\x05X\x0D\xF4\x09-^\xF4\x08-X,\xF4\x0E-R"));
    Para(doc, 0x10, "Name\tQty\tCost\tNote\tRate");
    Para(doc, 0x10, "Tea\t3\t12.50\tfresh\t0,75");
    Para(doc, 0x10, "Page \x07 of the table");
    doc.Format("pg", 10, 10);  // a new page
    // Indented five columns, justified.
    doc.Ruler(B("\xF4\x05-L\xF4\x3A-J"));
    Para(doc, 0x10,
         "A justified paragraph with  two spaces, then enough words to run over "
         "more than one line of the page so that its justification shows.");
    doc.LineSpacing("2");
    Para(doc, 0x10, "Page \x07, double spaced.");
    return doc.End().Build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ewp4_make_features FILE\n");
        return 2;
    }
    Bytes bytes = Features();
    std::string why;
    if (!ewp4host::WriteFileAtomically(
            argv[1], {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &why)) {
        std::fprintf(stderr, "ewp4_make_features: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
