// Writes the sample documents: ewp4_make_samples DIR [letter|table|long]...
// letter.ewp and table.ewp are committed in samples/; long.ewp (a few MB) is
// made at build time. The same program writes all of them, so the committed
// files can be checked against it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "document_builder.h"
#include "host/output_file.h"

using namespace std::literals;

namespace {

// The attribute byte goes in front of the text, where the reader takes a body's first byte as if
// an escape stood before it. The text is a view with its own length, so it can hold zero bytes if
// the caller's literal or string keeps them.
Bytes L(uint8_t attributes, std::string_view text) { return TextLine(attributes, text); }

// One ruler: left margin at column 0, right margin at column 64.
Bytes PlainRuler() { return B("L\xF4\x3F-R"); }

// Ends a paragraph with this line; a line that continues into the next goes through doc.Text with
// kTextF2RunsOn instead.
DocumentBuilder& Para(DocumentBuilder& doc, const Bytes& body) {
    return doc.Text(body, kTextF1Paragraph);
}

// Literals are split after a hex escape when the next character is itself a hex digit: in "\x01"
// "Acme" the A would otherwise become part of the escape.
Bytes Letter() {
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, 140}});
    doc.Ruler(PlainRuler());
    // Letterhead: bold, centred, the larger font; then the address in the text font.
    Para(doc, L(0x04,
                "\xF8\xE7\x01\xF8\xE6\x01"
                "Acme Widgets Ltd"));
    // The sv suffix is needed because the text holds a zero operand: as a plain C string it would
    // end at \x00 and lose the address. Font operands count rows from 0, so \xE6\x00 goes back to
    // the first font, size 120.
    Para(doc, L(0x10,
                "\xF8\xE7\x01\xF8\xE6\x00"
                "12 Harbour Road, Portsmouth"sv));
    doc.Empty();
    Para(doc, L(0x10,
                "\xF8\xE7\x00"
                "Date: %date"sv));
    doc.Empty();
    Para(doc, L(0x10, "Dear Mme. Lef\x8Avre,"));
    doc.Empty();
    // 0x14 adds bold (0x04) to 0x10, and the later 0x10 takes it off again. Zero could not do
    // that: after an escape it is no attribute byte and leaves the flags as they are.
    doc.Text(L(0x10, "Thank you for your order of \xF8\x14twelve brass hinges\xF8\x10. They will"),
             0, kTextF2RunsOn);
    Para(doc, L(0x10,
                "ship on \xF8\x18Monday\xF8\x10 by \xF8\x50"
                "express post\xF8\x10, at %time today."));
    doc.Empty();
    Para(doc, L(0x10,
                "The price is \x9C"
                "4.50 each, our well\xC4known trade rate."));
    doc.Empty();
    Para(doc, L(0x10, "Yours sincerely,"));
    doc.Empty();
    // The same four bytes switch the toggled attribute on before "(acting)" and off after it, so
    // they must stay in pairs.
    Para(doc, L(0x10, "J. Smith, Sales \xF8\xFD\x04O(acting)\xF8\xFD\x04O Manager"));
    return doc.End().Build();
}

Bytes Table() {
    DocumentBuilder doc;
    doc.FontTable({{1, 120}});
    doc.Ruler(PlainRuler());
    Para(doc, L(0x18, "\xF8\xE7\x01Order summary"));
    doc.Empty();
    // Stops: left at column 20, decimal at 40, centre at 54; right margin at 69.
    doc.Ruler(B("L\xF4\x13-T\xF4\x13-N\xF4\x0D-^\xF4\x0E-R"));
    Para(doc, L(0x14, "Item\tQty\tPrice\tNotes"));
    // The repeat code, its count and its character: 0x28 gives 40 hyphens.
    Para(doc, L(0x10, "\xF4\x28-"));
    Para(doc, L(0x10, "Brass hinge\t12\t4.50\tin stock"));
    Para(doc, L(0x10, "Oak shelf\t3\t27.00\tmade to order"));
    Para(doc, L(0x10, "Steel bracket\t40\t0.85\tin stock"));
    doc.LineSpacing("2");
    // The totals agree with the rows above: 12 + 3 + 40 = 55, and 54.00 + 81.00 + 34.00 = 169.00.
    Para(doc, L(0x14, "Total\t55\t169.00\tnet"));
    return doc.End().Build();
}

// Deterministic filler prose, chapters with page breaks and page numbers.
Bytes Long() {
    static const char* const kWords[] = {"the",    "harbour",   "ledger",   "order",    "brass",
                                         "timber", "quay",      "clerk",    "shipment", "account",
                                         "season", "warehouse", "market",   "price",    "weather",
                                         "cargo",  "invoice",   "morning",  "agent",    "river",
                                         "stock",  "supply",    "contract", "record",   "office"};
    // A fixed seed gives the same file on every run; changing it, the word list or the order of
    // the calls to word() changes the text.
    uint32_t seed = 12345;
    auto word = [&] {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // platform.
        seed = seed * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat quickly. The
        // first call gives 54236, and 54236 % 25 = 11, "warehouse".
        return kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    };
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, 180}});
    doc.Ruler(PlainRuler());
    const int kChapters = 800, kParagraphsPerChapter = 50;
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        if (chapter > 1) doc.Format("pg", 10, 10);  // a new page
        std::string heading =
            "\xF8\xE7\x01\xF8\xE6\x01"
            "Chapter " +
            std::to_string(chapter);
        Para(doc, L(0x04, heading));
        // The font outlasts its record in the reader, so the heading's larger font has to be reset
        // here or the prose would keep it.
        Para(doc, L(0x10, "\xF8\xE6\x00\xF8\xE7\x01- page \x07 -"sv));
        for (int p = 0; p < kParagraphsPerChapter; ++p) {
            std::string line = std::to_string(chapter) + "." + std::to_string(p + 1) + " ";
            for (int w = 0; w < 10; ++w) line += std::string(word()) + " ";
            // Half a paragraph: the trailing space is cut off, and the line runs on into the one
            // below, which closes the paragraph with "end.".
            doc.Text(L(0x10, line.substr(0, line.size() - 1)), 0, kTextF2RunsOn);
            line.clear();
            for (int w = 0; w < 9; ++w) line += std::string(word()) + " ";
            Para(doc, L(0x10, line + "end."));
        }
    }
    return doc.End().Build();
}

}  // namespace

// Samples are written one by one in argument order, so an unknown name (exit code 2) or a failed
// write (1) leaves the earlier ones on disk.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ewp4_make_samples DIR letter|table|long...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        Bytes bytes;
        if (std::strcmp(argv[i], "letter") == 0)
            bytes = Letter();
        else if (std::strcmp(argv[i], "table") == 0)
            bytes = Table();
        else if (std::strcmp(argv[i], "long") == 0)
            bytes = Long();
        else {
            std::fprintf(stderr, "ewp4_make_samples: no sample '%s'\n", argv[i]);
            return 2;
        }
        std::string path = std::string(argv[1]) + "/" + argv[i] + ".ewp";
        std::string why;
        if (!ewp4host::WriteFileAtomically(
                path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &why)) {
            std::fprintf(stderr, "ewp4_make_samples: cannot write %s: %s\n", path.c_str(),
                         why.c_str());
            return 1;
        }
    }
    return 0;
}
