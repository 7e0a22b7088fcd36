// The section walk: the section start, finding the font table among the
// records, reading its rows, and the stream put back at the text start.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "instance/proc_block.h"
#include "stream/input_stream.h"
#include "test_session.h"

namespace {

// Opens the document and runs the walk once.
struct Walked {
    explicit Walked(const Bytes& document) : s(document) {
        EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
        EXPECT_EQ(s.Section(), 0);
    }
    const FontEntry& Row(int i) const { return s.block->reader.fonts[i]; }
    bool AllRowsZero() const {
        for (const FontEntry& row : s.block->reader.fonts)
            if (row.fontId != 0 || row.size != 0) return false;
        return true;
    }
    TestSession s;
};

TEST(SectionScan, ReportsTheSectionOnceAndStandsAtTheTextStart) {
    DocumentBuilder withTable;
    withTable.Paragraph("ab").FontTable({{7, 120}}).Paragraph("cd").End();
    DocumentBuilder without;
    without.Paragraph("ab").Paragraph("cd").End();
    DocumentBuilder later;  // the text starts after a record the walk skips
    later.Header(DocumentBuilder::kHeaderSize + 7).Paragraph("xx").FontTable({{7, 120}}).End();
    for (const DocumentBuilder* doc : {&withTable, &without, &later}) {
        Walked w(doc->Build());
        EXPECT_EQ(w.s.rec.calls, std::vector<std::string>{"section 0 0 0"});
        EXPECT_EQ(StreamGetPos(w.s.stream), w.s.block->reader.position);
    }
}

TEST(SectionScan, TableAfterTextRecordsIsFound) {
    DocumentBuilder doc;
    doc.Paragraph("ab").Ruler("T").Empty().FontTable({{7, 120}, {9, 100}}).End();
    Walked w(doc.Build());
    EXPECT_EQ(w.Row(0).fontId, 7);
    EXPECT_EQ(w.Row(0).size, 12);
    EXPECT_EQ(w.Row(1).fontId, 9);
    EXPECT_EQ(w.Row(1).size, 10);
}

TEST(SectionScan, NoFontTableLeavesTheRowsZero) {
    DocumentBuilder doc;
    doc.Paragraph("ab").Ruler("T").End().FontTable({{7, 120}});  // after the end marker
    Walked w(doc.Build());
    EXPECT_TRUE(w.AllRowsZero());
}

// Font table bodies that the walk steps over whole, each followed by a real
// table that it then finds.
TEST(SectionScan, RecordsThatAreNoFontTableAreSteppedOver) {
    const Bytes table = {0, 0, 0x09, 0, 0, 1, 0, 5, 0, 0, 0, 120, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes fifteen(table.begin(), table.begin() + 15);
    Bytes otherKind = table;
    otherKind[2] = 0x0A;
    struct Case {
        const char* name;
        Bytes body;
        uint8_t f1;
    };
    const Case cases[] = {
        {"LengthFifteen", fifteen, kFontTableF1},
        {"Bit7Clear", table, 0x7F},
        {"KindOtherThan9", otherKind, 0xFF},
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        doc.Record(c.body, c.f1, 0).FontTable({{8, 200}}).End();
        Walked w(doc.Build());
        EXPECT_EQ(w.Row(0).fontId, 8) << c.name;
        EXPECT_EQ(w.Row(0).size, 20) << c.name;
    }
}

TEST(SectionScan, OnlyTheFirstTableCounts) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}}).FontTable({{8, 200}, {9, 90}}).End();
    Walked w(doc.Build());
    EXPECT_EQ(w.Row(0).fontId, 7);
    EXPECT_EQ(w.Row(1).fontId, 0);
}

// A count of 0 or a negative one reads no row, and the walk still ends at
// that table.
TEST(SectionScan, CountOfZeroOrNegativeReadsNoRow) {
    for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        DocumentBuilder doc;
        doc.FontTableWithCount(count, {{7, 120}}).FontTable({{8, 200}}).End();
        Walked w(doc.Build());
        EXPECT_TRUE(w.AllRowsZero()) << count;
    }
}

TEST(SectionScan, AtMost99RowsAreRead) {
    std::vector<FontRow> rows;
    for (int i = 0; i < 150; ++i) rows.push_back({static_cast<uint16_t>(i + 1), 100});
    DocumentBuilder doc;
    doc.FontTable(rows).Paragraph("ok").End();
    Walked w(doc.Build());
    for (int i = 0; i < 99; ++i) EXPECT_EQ(w.Row(i).fontId, i + 1) << i;
    EXPECT_EQ(w.Row(99).fontId, 0);
    EXPECT_EQ(w.Row(99).size, 0);
    // The rows left unread are skipped with the rest of the record.
    w.s.rec.Clear();
    w.s.Read();
    EXPECT_EQ(w.s.rec.calls, Seq({ReadPrologue(), Chars("ok"), {"break 1 0", "break 2 0"}}));
}

TEST(SectionScan, SizesAreDividedBy10TowardZero) {
    const struct {
        int16_t value;
        int16_t size;
    } cases[] = {{120, 12}, {125, 12}, {129, 12}, {-15, -1}, {-19, -1}, {9, 0}, {-32768, -3276}};
    std::vector<FontRow> rows;
    for (const auto& c : cases) rows.push_back({1, c.value});
    DocumentBuilder doc;
    doc.FontTable(rows).End();
    Walked w(doc.Build());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(w.Row(static_cast<int>(i)).size, cases[i].size) << cases[i].value;
}

// A count above the rows the record holds reads on into the next record,
// but the walk still puts the stream back at the text start.
TEST(SectionScan, CountBeyondTheRecordReadsOnAndStillEnds) {
    DocumentBuilder doc;
    doc.FontTableWithCount(3, {{7, 120}}).Paragraph("ok").End();
    Walked w(doc.Build());
    EXPECT_EQ(w.Row(0).fontId, 7);
    EXPECT_EQ(StreamGetPos(w.s.stream), w.s.block->reader.position);
    w.s.rec.Clear();
    w.s.Read();
    EXPECT_EQ(w.s.rec.calls, Seq({ReadPrologue(), Chars("ok"), {"break 1 0", "break 2 0"}}));
}

// A second walk overwrites only the rows it reads.
TEST(SectionScan, SecondWalkOverwritesOnlyTheRowsRead) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}}).End();
    Walked w(doc.Build());
    w.s.block->reader.fonts[1] = {55, 5};
    w.s.block->reader.fonts[0] = {66, 6};
    w.s.Section();
    EXPECT_EQ(w.Row(0).fontId, 7);
    EXPECT_EQ(w.Row(1).fontId, 9);
    w.s.block->reader.fonts[2] = {44, 4};
    w.s.Section();
    EXPECT_EQ(w.Row(2).fontId, 44);
}

// The walk reads only headers: bodies inside the buffered run cost no host
// call, and a body longer than the buffer costs one seek and one refill.
TEST(SectionScan, BodiesAreSkippedByPositioning) {
    DocumentBuilder doc;
    for (int i = 0; i < 20; ++i) doc.Paragraph("a short line");
    doc.Record(Bytes(20000, 'q'), 0x01, 0).FontTable({{7, 120}}).End();
    TestSession s(doc.Build());
    ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
    const uint64_t readsBefore = s.io.reads;
    s.Section();
    // One refill after the long body; none back at the text start, which
    // the next read pays for.
    EXPECT_EQ(s.io.reads - readsBefore, 1u);
    EXPECT_EQ(s.block->reader.fonts[0].fontId, 7);
}

// Documents that end before an end marker or a font table: the walk ends.
TEST(SectionScan, CutOffDocumentsEndTheWalk) {
    DocumentBuilder whole;
    whole.Paragraph("ab").FontTable({{7, 120}, {9, 100}}).End();
    const Bytes full = whole.Build();
    const size_t table = DocumentBuilder::kHeaderSize + 7;
    struct Case {
        const char* name;
        Bytes document;
        uint16_t firstFont;
    };
    std::vector<Case> cases = {
        {"NoEndMarkerNoTable", Bytes(full.begin(), full.begin() + table), 0},
        {"CutInsideTheTableHeader", Bytes(full.begin(), full.begin() + table + 3), 0},
        {"CutInsideTheTableBody", Bytes(full.begin(), full.begin() + table + 4 + 9), 7},
        {"CutAfterTheTable", Bytes(full.begin(), full.end() - 4), 7},
    };
    DocumentBuilder beyond;
    beyond.Header(2000).FontTable({{7, 120}}).End();
    cases.push_back({"TextStartBeyondTheEnd", beyond.Build(), 0});
    for (const Case& c : cases) {
        Walked w(c.document);
        EXPECT_EQ(w.Row(0).fontId, c.firstFont) << c.name;
        EXPECT_EQ(StreamGetPos(w.s.stream), w.s.block->reader.position) << c.name;
    }
}

}  // namespace

// The walk tests only the length and the first flag byte: a table whose
// flags make the text loop read it as a format record (C0/48) or a ruler
// (88/00) is the font table all the same, and the text's font changes
// report its rows. The C0/48 document is the 68-byte fixture that the
// converter's info test shares.
TEST(SectionScan, TableOfAnyRecordKindIsFound) {
    for (const auto& [f1, f2] : {std::pair{0xC0, 0x48}, {0x88, 0x00}, {0x80, 0x00}}) {
        SCOPED_TRACE(testing::Message() << std::hex << f1 << "/" << f2);
        DocumentBuilder doc;
        doc.FontTable({{5, 120}, {9, 100}}, static_cast<uint8_t>(f1), static_cast<uint8_t>(f2))
            .Text(B("\x10\xF8\xE6\x01Hi!"), kTextF1Paragraph)
            .End();
        if (f1 == 0xC0) {
            EXPECT_EQ(doc.Size(), 68u);
        }
        Walked w(doc.Build());
        EXPECT_EQ(w.Row(1).fontId, 9);
        EXPECT_EQ(w.Row(1).size, 10);
        while (w.s.Read() != EWP4_READ_END) {
        }
        const std::vector<std::string>& calls = w.s.rec.calls;
        const auto font = std::find(calls.begin(), calls.end(), "font 9");
        ASSERT_NE(font, calls.end());
        ASSERT_NE(font + 1, calls.end());
        EXPECT_EQ(font[1], "size 10");
    }
}
