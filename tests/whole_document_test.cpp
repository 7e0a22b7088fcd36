// Whole documents read through the entry points from open to end: in one
// read, stopping at every paragraph, and returning to saved reading points.
#include <gtest/gtest.h>

#include <array>

#include "test_session.h"

namespace {

using Calls = std::vector<std::string>;

// A font table, two rulers with tab stops, a running line, attributes, a
// page break, a line spacing and font changes.
Bytes Letter() {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}, {11, -15}})
        // Left 0, a stop at 5, a '.' stop at 10, right 21.
        .Ruler(
            Cat({B("L"), {0xF4, 4, '-'}, B("T"), {0xF4, 4, '-'}, B("N"), {0xF4, 10, '-'}, B("R")}))
        .Paragraph("Hello world")
        .Line("This line runs", 0, kTextF2RunsOn)
        .Text(B("\x14on to here."), kTextF1Paragraph)
        .PageBreak()
        .Line("After the page break")
        .LineSpacing("1.5")
        .Text({0x10, 'F', 'o', 'n', 't', 0x09, 0xF8, 0xE6, 0x01, 'n', 'i', 'n', 'e'},
              kTextF1Paragraph)
        // Left 2, the same first stop at 5, justified at 36.
        .Ruler(Cat({{0xF4, 2, '-'}, B("L"), {0xF4, 2, '-'}, B("T"), {0xF4, 30, '-'}, B("J")}))
        .Paragraph("Justified text")
        .Text(Cat({B("\x10"
                     "Back to "),
                   {0xF8, 0xE6, 0x00},
                   B("seven")}),
              kTextF1Paragraph)
        .End();
    return doc.Build();
}

const Calls kDefaultFormat = ParagraphFormat(0, 10800, 0, 1);
const Calls kFormatA = {"prop 13 0 7776 0", "prop 12 1 0 0",   "prop 21 0 0 0",
                        "tab 1 0 0 720",    "tab 4 46 0 1440", "prop 23 0 0 0"};
const Calls kFormatB = {"prop 13 288 5616 288", "prop 12 4 0 0", "prop 21 0 0 0", "tab 1 0 0 720",
                        "prop 23 0 0 0"};
const Calls kBoldOn = {"prop 8 2 1 0"};

Calls Prologue(const Calls& format, const Calls& attributes = {}) {
    return Seq({format, attributes, {"height 2 240 0 0"}});
}

// Each paragraph of the letter as reported, up to and with its break.
const std::array<Calls, 6> kParagraphs = {
    Seq({kFormatA, Chars("Hello world"), {"break 1 0"}}),
    Seq({Chars("This line runs "), kBoldOn, Chars("on to here."), {"break 1 0"}}),
    Seq({{"prop 8 2 0 0"}, Chars("After the page break"), {"break 1 0"}}),
    Seq({{"height 2 360 0 0"},
         Chars("Font"),
         {"special 1", "font 9", "size 10"},
         Chars("nine"),
         {"break 1 0"}}),
    Seq({kFormatB, Chars("Justified text"), {"break 1 0"}}),
    Seq({Chars("Back to "), {"font 7", "size 12"}, Chars("seven"), {"break 1 0"}}),
};

// What each read after a stop reports first: the format in force.
const std::array<Calls, 7> kPrologues = {
    Prologue(kDefaultFormat), Prologue(kFormatA), Prologue(kFormatA, kBoldOn), Prologue(kFormatA),
    Prologue(kFormatA),       Prologue(kFormatB), Prologue(kFormatB),
};

TEST(WholeDocument, OneReadReportsEverything) {
    TestSession s(Letter());
    Calls expected = Seq({{"section 0 0 0"}, kPrologues[0]});
    for (const Calls& paragraph : kParagraphs) expected = Seq({expected, paragraph});
    expected.push_back("break 2 0");
    EXPECT_EQ(s.ReadAll(), expected);
    EXPECT_FALSE(s.rec.userValueMismatch);
}

TEST(WholeDocument, TwoParagraphsWithAFontTable) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Paragraph("Hi")
        .Text({0x10, 'a', 0xF8, 0xE6, 0x01, 'b', 'c'}, kTextF1Paragraph)
        .End();
    TestSession s(doc.Build());
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                Chars("Hi"),
                                {"break 1 0"},
                                Chars("a"),
                                {"font 9", "size 10"},
                                Chars("bc"),
                                {"break 1 0"},
                                {"break 2 0"}}));
    EXPECT_FALSE(s.rec.userValueMismatch);
}

// Stopping at every break: each read reports the format in force and one
// paragraph; the last one reports the end.
TEST(WholeDocument, StopsAtEveryBreakAndResumes) {
    TestSession s(Letter());
    s.rec.stopAtEveryBreak = true;
    ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
    s.Section();
    for (size_t i = 0; i < kParagraphs.size(); ++i) {
        s.rec.Clear();
        EXPECT_EQ(s.Read(), EWP4_READ_STOPPED) << i;
        EXPECT_EQ(s.rec.calls, Seq({kPrologues[i], kParagraphs[i]})) << i;
    }
    s.rec.Clear();
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.rec.calls, Seq({kPrologues[6], {"break 2 0"}}));
}

// A host that stops only at some breaks sees the same content, with a
// format report at the start of each read.
TEST(WholeDocument, StopsWhereTheHostAnswers1) {
    TestSession s(Letter());
    s.rec.breakAnswers = {0, 1, 0, 0, 1};
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"},
                                kPrologues[0],
                                kParagraphs[0],
                                kParagraphs[1],
                                kPrologues[2],
                                kParagraphs[2],
                                kParagraphs[3],
                                kParagraphs[4],
                                kPrologues[5],
                                kParagraphs[5],
                                {"break 2 0"}}));
}

// A reading point saved at each break (tell, then get data) gives back the
// rest of the document when restored later (set data, then seek), after
// the whole document has been read and in any order.
TEST(WholeDocument, SavedReadingPointsReadTheSameContentAgain) {
    TestSession s(Letter());
    s.rec.stopAtEveryBreak = true;
    ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
    s.Section();

    std::vector<std::array<uint8_t, EWP4_SAVE_BLOCK_SIZE>> points;
    std::vector<size_t> firstCall;
    int32_t result = EWP4_READ_STOPPED;
    while (result == EWP4_READ_STOPPED && points.size() < 20) {
        EXPECT_EQ(s.api.streamTell(s.stream, s.block), 0);
        points.emplace_back();
        s.api.getData(points.back().data(), s.block);
        firstCall.push_back(s.rec.calls.size());
        result = s.Read();
    }
    ASSERT_EQ(result, EWP4_READ_END);
    ASSERT_EQ(points.size(), kParagraphs.size() + 1);
    const Calls firstPass = s.rec.calls;

    // The later ruler begins with the same stop: the tab rows are not part
    // of a reading point, only their count is.
    for (size_t k : {4u, 0u, 6u, 2u, 5u, 1u, 3u}) {
        s.rec.Clear();
        s.api.setData(points[k].data(), s.block);
        EXPECT_EQ(s.api.streamSeek(s.stream, s.block), 0);
        for (int reads = 0; s.Read() != EWP4_READ_END && reads < 20; ++reads) {
        }
        const Calls tail(firstPass.begin() + static_cast<std::ptrdiff_t>(firstCall[k]),
                         firstPass.end());
        EXPECT_EQ(s.rec.calls, tail) << "reading point " << k;
    }
}

// Two instances on the same document read side by side without sharing state.
TEST(WholeDocument, InstancesReadSideBySide) {
    TestSession a(Letter());
    TestSession b(Letter());
    a.rec.stopAtEveryBreak = true;
    b.rec.stopAtEveryBreak = true;
    a.Open();
    b.Open();
    a.Section();
    b.Section();
    for (int i = 0; i < 3; ++i) a.Read();
    a.rec.Clear();
    b.rec.Clear();
    EXPECT_EQ(b.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(b.rec.calls, Seq({kPrologues[0], kParagraphs[0]}));
    EXPECT_EQ(a.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(a.rec.calls, Seq({kPrologues[3], kParagraphs[3]}));
}

}  // namespace
