// Writes the seed corpus: small documents from the test document builder,
// each behind the fuzz target's 16-byte control block.
//   ewp4_fuzz_seeds <directory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "control_block.h"
#include "document_builder.h"

namespace {

using Control = std::vector<uint8_t>;

// Parentheses matter here: they make sixteen zero bytes, where braces would make a vector of the
// two bytes 16 and 0.
Control Plain() { return Control(kFuzzControlSize, 0); }
// Starts from the plain block, so a seed names only the bytes in which it differs. An index is not
// checked and must stay below kFuzzControlSize; of two pairs with the same index the later one
// wins.
Control With(std::initializer_list<std::pair<int, uint8_t>> bytes) {
    Control control = Plain();
    for (auto [index, value] : bytes) control[static_cast<size_t>(index)] = value;
    return control;
}

// The literals are split where a hex escape meets a letter that is itself a hex digit: "\x04" and
// "bold" in one literal would read the b as part of the number.
Bytes Letter() {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}, {12, 240}})
        .Ruler("L----T----T----N----X.--^---R")
        .Paragraph("Dear reader,")
        .Line("this line runs on", 0, kTextF2RunsOn)
        .Paragraph("into the next one.")
        .Text(B("\x04"
                "bold\xF8\x10"
                " plain \xF8\xE6\x01"
                "font one"),
              kTextF1Paragraph)
        .Text(B("\x10"
                "\x09"
                "tab\x09"
                "two\xF4\x05-"
                "x\xF5\x03"
                "y "),
              kTextF1Paragraph)
        .Empty()
        .Text(B("\x10"
                "%date %time %numdate %DATE %pause %gr color %linkend %nothing ok"),
              kTextF1Paragraph)
        .LineSpacing("1.5")
        .PageBreak()
        .Format("x", 10, 10)
        .Line("after the break")
        .End();
    return doc.Build();
}

// The second ruler comes after the indented texts, so only the last paragraph follows it.
Bytes Indents() {
    DocumentBuilder doc;
    doc.Ruler(B("L\xF4\x04-"
                "1\xF4\x03"
                "TX-\xF4\x02XA\xF4\x06N-\xF4\x05^\xF4\x02"
                "1J"))
        .Text(B("\x10"
                "\x09\x09#  indented\xF5\x04"
                "x"),
              kTextF1Paragraph)
        .Text(B("\x10"
                "#first\xF8\xE7\x00"
                "right\xF8\xE7\x01"
                "centre"),
              kTextF1Paragraph)
        .Text(B("\x10"
                "a\xF8\xFD\x04O"
                "toggled\xF8\xFD\x04X"
                "\xF8\x00\x04"
                "b\xF8\x00"
                "A "),
              kTextF1Paragraph)
        .Text(B("\x10"
                "\xF8\xE0x\xF8\xF0xy\xF8\xE8\x07\xC4\x7F\xC3-"),
              kTextF1Paragraph)
        .Ruler(B("T"), 0x14)
        .Paragraph("kept margins")
        .End();
    return doc.Build();
}

// Ewp4RecordKind judges a record by its length and both flag bytes, so the four records after the
// text spell out their flags as numbers.
Bytes Attributes() {
    DocumentBuilder doc;
    doc.Text(B("\xC0"
               "both\xF8\x04"
               "under\xF8\x08"
               "x\xF8\x80"
               "y\xF8\x40"
               "z "),
             kTextF1Paragraph)
        .Record(B("\x01\x02\x03"), 0x01, 0)
        .Record(B("\x10skip"), 0x10, 0xA5)
        .Record(B("\x10"
                  "rf"),
                0xC8, 0x48)
        .Record(B("\x03\x00"
                  "ab c"
                  "\x06\x0D"),
                0xD0, 0xCD)
        .End();
    return doc.Build();
}

// Records whose lengths disagree with their contents, and a cut-off end.
Bytes Malformed() {
    DocumentBuilder doc;
    // The font table claims 150 entries and gets two. The lengths 65534 and 40000 stand over
    // bodies of five and two bytes; both exceed 0x8000, where a text body ends after one byte. The
    // closing raw bytes are a length of 5 with no flags behind it.
    doc.FontTableWithCount(150, {{1, 10}, {2, -15}})
        .RecordWithLength(65535 - 1,
                          B("\x10"
                            "long"),
                          0, 0)
        .RecordWithLength(40000,
                          B("\x10"
                            "x"),
                          0, 0)
        .RecordWithLength(2, B("\xFF\xFF"), kRulerF1, 0)
        .RecordWithLength(1, B("\xFF\xFF"), kFormatF1, kFormatF2)
        .Text(B("\x10"
                "ends with repeat\xF4"))
        .Raw(B("\x05\x00"));
    return doc.Build();
}

Bytes ManyRulers() {
    DocumentBuilder doc;
    for (int i = 0; i < 40; ++i) doc.RecordWithLength(2, B("\xFF\xFF"), kRulerF1, 0);
    // The length is one less than the body, so a walk by lengths looks for the next header at the
    // spare 0xFF.
    for (int i = 0; i < 40; ++i) doc.RecordWithLength(1, B("\xFE\xFF"), kFormatF1, kFormatF2);
    doc.Paragraph("end").End();
    return doc.Build();
}

Bytes TabsRuler() {
    DocumentBuilder doc;
    Bytes ruler;
    // Even positions get '^' and odd ones 'T', 32 of each, before the closing 'R'.
    for (int i = 0; i < 64; ++i) ruler.push_back(i % 2 ? 'T' : '^');
    ruler.push_back('R');
    doc.Ruler(ruler).Text(B("\x10\x09\x09\x09#x"), kTextF1Paragraph).End();
    return doc.Build();
}

Bytes HighTextStart() {
    DocumentBuilder doc;
    // As a signed 16-bit offset 0x8000 is -32768, at which CutOverlongClaims returns without
    // walking any record.
    doc.Header(0x8000).Paragraph("never read").End();
    return doc.Build();
}

Bytes OtherFormat() {
    Bytes bytes = Letter();
    // All other bytes stay those of Letter, so a different outcome can only come from this one.
    bytes[8] = 1;
    return bytes;
}

// False, with the reason on standard error, when the seed cannot be written.
bool Write(const std::string& dir, const std::string& name, const Control& control,
           const Bytes& document) {
    const std::string path = dir + "/" + name;
    // Binary mode keeps a 0x0A byte from being widened on Windows. The directory must exist
    // already, as fopen does not make one.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    // The control block goes first because the fuzz target splits its input at that size. An empty
    // document passes: zero bytes asked for, zero written.
    bool written = std::fwrite(control.data(), 1, control.size(), file) == control.size() &&
                   std::fwrite(document.data(), 1, document.size(), file) == document.size();
    // fclose stands on the left so that it runs even after a failed write. It also flushes, so a
    // full disk may show only here.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the seed\n", path.c_str());
        // A cut-off seed must not stay in the corpus; the file is closed by now, which Windows
        // needs before removal.
        std::remove(path.c_str());
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The names become the first half of the file names, so they must differ or one seed
    // overwrites another.
    const std::vector<std::pair<std::string, Bytes>> documents = {
        {"letter", Letter()},
        {"indents", Indents()},
        {"attributes", Attributes()},
        {"malformed", Malformed()},
        {"many_rulers", ManyRulers()},
        {"tabs_ruler", TabsRuler()},
        {"high_text_start", HighTextStart()},
        {"other_format", OtherFormat()},
        {"end_only", DocumentBuilder().End().Build()},
        {"empty", Bytes{}},
    };
    // Worked values: 0x12 sets bit 1 and picks option choice 4, a 1 KB buffer; 0x31 saves after
    // read call 1 and restores from call 3. In the corrupt save, slots 213 (the last), 2 and 0 are
    // overwritten, and as byte 15 is zero both halves of a slot are equal, such as 0x7F7F. 0x60
    // shifted right by 5 is 3, so the third allocation fails.
    const std::vector<std::pair<std::string, Control>> controls = {
        {"plain", Plain()},
        {"host32_stop_every_break", With({{0, 0x01}, {1, 0xFF}})},
        {"refuse64_option1_save_restore", With({{0, 0x12}, {1, 0x55}, {4, 0x31}})},
        {"option_zero_corrupt_save", With({{0, 0x08},
                                           {1, 0x0F},
                                           {4, 0x21},
                                           {5, 3},
                                           {6, 213},
                                           {7, 0x7F},
                                           {8, 2},
                                           {9, 200},
                                           {10, 0},
                                           {11, 0x80}})},
        {"read_fails", With({{2, 3}})},
        {"seek_fails", With({{3, 2}, {0, 0x0C}})},
        {"no_break_routine_tell_seek", With({{14, 0x03}})},
        {"heap_fails_buffer", With({{0, 0x60}})},
    };
    // Each document meets each control block: ten times eight gives 80 files, such as
    // letter-plain. The first failure ends the run and leaves the seeds already written.
    for (const auto& [docName, document] : documents)
        for (const auto& [controlName, control] : controls)
            if (!Write(dir, docName + "-" + controlName, control, document)) return 1;
    return 0;
}
