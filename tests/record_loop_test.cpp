// The record loop of VwStreamRead: record kinds, how a text line ends, the
// host's stop answer, and documents that end before their end marker.
#include <gtest/gtest.h>

#include <algorithm>

#include "instance/proc_block.h"
#include "stream/input_stream.h"
#include "test_session.h"

namespace {

using Calls = std::vector<std::string>;

// Everything reported after the first read's prologue, up to the end break.
Calls Reports(const Bytes& document) {
    TestSession s(document);
    Calls calls = s.ReadAll();
    const size_t head = 1 + ReadPrologue().size();
    if (calls.size() < head + 1 || calls.back() != "break 2 0") {
        ADD_FAILURE() << "the document did not end with the end break";
        return calls;
    }
    return {calls.begin() + static_cast<std::ptrdiff_t>(head), calls.end() - 1};
}

// A ruler string with the left margin at column left and the right at right.
Bytes Margins(uint8_t left, uint8_t right) {
    return Cat(
        {{0xF4, left, '-'}, B("L"), {0xF4, static_cast<uint8_t>(right - left - 1), '-'}, B("R")});
}
Calls MarginsFormat(int left, int right) {
    return ParagraphFormat(left * 144, 10800 - right * 144, left * 144, 1);
}

// A text body of length n: the attribute byte and n - 1 letters.
Bytes LineOfLength(size_t n) { return Cat({{0x10}, Bytes(n - 1, 'x')}); }

TEST(RecordLoop, EndMarkerFirstReportsTheFormatAndTheEnd) {
    DocumentBuilder doc;
    doc.End();
    TestSession s(doc.Build());
    s.Open();
    s.Section();
    s.rec.Clear();
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), {"break 2 0"}}));
    EXPECT_EQ(StreamGetPos(s.stream), DocumentBuilder::kHeaderSize + 4u);
}

// Each pair of flag bytes gives the same reports as the reference flags of
// its kind, and the four kinds report differently for this body.
TEST(RecordLoop, FlagBytesSelectTheRecordKind) {
    enum Kind { kText, kRuler, kFormat, kSkipped };
    const uint8_t reference[][2] = {{0x00, 0x00}, {0x08, 0x00}, {0xC0, 0x48}, {0x01, 0x00}};
    // A line-spacing format body; as a ruler string it holds no code, as
    // text it is letters after an attribute byte.
    const Bytes body = Cat({{10, 0}, B("sp lg  2.5 "), {6, 13}});
    auto reportsFor = [&](uint8_t f1, uint8_t f2) {
        DocumentBuilder doc;
        doc.Record(body, f1, f2).End();
        return Reports(doc.Build());
    };
    Calls byKind[4];
    for (int kind = 0; kind < 4; ++kind)
        byKind[kind] = reportsFor(reference[kind][0], reference[kind][1]);
    EXPECT_EQ(byKind[kFormat], Calls{"height 2 600 0 0"});
    EXPECT_EQ(byKind[kRuler], ParagraphFormat(0, 10800, 0, 1));
    EXPECT_EQ(byKind[kSkipped], Calls{});
    EXPECT_NE(byKind[kText], byKind[kSkipped]);

    struct Case {
        uint8_t f1, f2;
        Kind kind;
    };
    const Case cases[] = {
        {0x10, 0xA5, kText},    {0x00, 0x80, kText},    {0x01, 0x00, kSkipped},
        {0x02, 0x00, kSkipped}, {0x00, 0x02, kSkipped}, {0x00, 0x08, kSkipped},
        {0x00, 0x40, kSkipped}, {0x80, 0x00, kSkipped}, {0xC8, 0x48, kRuler},
        {0x08, 0xFD, kRuler},   {0x08, 0x02, kSkipped}, {0xD0, 0xCD, kFormat},
        {0xC0, 0x4A, kSkipped}, {0xE0, 0x48, kSkipped}, {0xC0, 0x49, kFormat},
        {0xFF, 0xFF, kSkipped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportsFor(c.f1, c.f2), byKind[c.kind])
            << std::hex << "F1 " << int{c.f1} << " F2 " << int{c.f2};
}

TEST(RecordLoop, EmptyRecordIsAParagraphBreakAndMayStop) {
    DocumentBuilder doc;
    doc.Empty().Paragraph("ab").End();
    TestSession s(doc.Build());
    s.rec.breakAnswers = {1};
    s.Open();
    s.Section();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(StreamGetPos(s.stream), DocumentBuilder::kHeaderSize + 4u);
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.rec.calls, Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                {"break 1 0"},
                                ReadPrologue(),
                                Chars("ab"),
                                {"break 1 0", "break 2 0"}}));
}

// Only an answer whose low 16 bits are 1 stops the read.
TEST(RecordLoop, BreakAnswerStopsOnlyWhenItsLow16BitsAre1) {
    const struct {
        int32_t answer;
        bool stops;
    } cases[] = {{0, false}, {1, true}, {2, false}, {0x10001, true}, {-1, false}, {0x10000, false}};
    for (const auto& c : cases) {
        DocumentBuilder doc;
        doc.Paragraph("aa").Paragraph("bb").End();
        TestSession s(doc.Build());
        s.rec.breakAnswers = {c.answer};
        s.Open();
        s.Section();
        EXPECT_EQ(s.Read(), c.stops ? EWP4_READ_STOPPED : EWP4_READ_END) << c.answer;
    }
}

// How a line ends: a break, a space or nothing, by its flags, its length
// against the margins, and a pending page break.
TEST(RecordLoop, LineEndsByFlagsLengthAndMargins) {
    enum End { kNothing, kBreak, kSpace };
    struct Case {
        uint8_t left, right;
        uint16_t length;
        uint8_t f1, f2;
        End end;
    };
    const Case cases[] = {
        {0, 65, 54, 0x00, 0x00, kBreak},  // 54 + 10 + 0 < 65: a short line
        {0, 65, 55, 0x00, 0x00, kNothing},
        {0, 65, 55, 0x04, 0x00, kBreak},
        {0, 65, 120, 0x04, 0x00, kBreak},
        {5, 70, 54, 0x00, 0x00, kBreak},  // the left margin counts
        {5, 70, 55, 0x00, 0x00, kNothing},
        {0, 65, 54, 0x00, 0x10, kSpace},  // a running line, even when short
        {0, 65, 55, 0x00, 0x10, kSpace},
        {0, 65, 54, 0x04, 0x10, kBreak},  // the paragraph bit goes first
        {0, 65, 1, 0x10, 0xA5, kBreak},   // bits that take part in no rule
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        doc.Ruler(Margins(c.left, c.right)).Text(LineOfLength(c.length), c.f1, c.f2).End();
        Calls tail;
        if (c.end == kBreak) tail = {"break 1 0"};
        if (c.end == kSpace) tail = {"char 32"};
        EXPECT_EQ(Reports(doc.Build()), Seq({MarginsFormat(c.left, c.right),
                                             Chars(std::string(c.length - 1, 'x')), tail}))
            << "margins " << int{c.left} << "/" << int{c.right} << " length " << c.length << " F1 "
            << int{c.f1} << " F2 " << int{c.f2};
    }
}

// The short-line sum is taken without 16-bit wrapping: 32768 + 10 + 32760
// is not below 65535.
TEST(RecordLoop, ShortLineSumDoesNotWrap) {
    auto advance = [](Bytes& ruler, int columns) {
        for (; columns > 0; columns -= 255)
            ruler.insert(ruler.end(), {0xF4, static_cast<uint8_t>(std::min(columns, 255)), '-'});
    };
    Bytes wide;
    advance(wide, 32760);
    wide.push_back('L');
    advance(wide, 65535 - 32761);
    wide.push_back('R');
    DocumentBuilder doc;
    doc.Ruler(wide).Text(LineOfLength(32768)).Paragraph("zz").End();
    TestSession s(doc.Build());
    s.ReadAll();
    EXPECT_EQ(s.block->reader.leftMargin, 32760);
    EXPECT_EQ(s.block->reader.rightMargin, 65535);
    const Calls& calls = s.rec.calls;
    ASSERT_GE(calls.size(), 5u);
    // The long line ends with nothing; the next paragraph follows at once.
    EXPECT_EQ(Calls(calls.end() - 5, calls.end()),
              (Calls{"char 120", "char 122", "char 122", "break 1 0", "break 2 0"}));
}

// An indent mark turns the short-line test off until a line's end reports
// a paragraph break, or the read call ends.
TEST(RecordLoop, IndentMarkSuspendsTheShortLineTest) {
    const Bytes indentRuler = Cat({B("I"), {0xF4, 64, '-'}, B("R")});
    DocumentBuilder doc;
    doc.Ruler(indentRuler)
        .Text(B("\x10#ab"))
        .Line("cd")
        .Paragraph("ef")
        .Line("gh")
        .Text(B("\x10#ij"))
        .Empty()
        .Line("kl")
        .End();
    TestSession s(doc.Build());
    s.rec.breakAnswers = {0, 0, 1};  // stop at the empty record
    Calls calls = s.ReadAll();
    const Calls format = {"prop 13 0 1440 0", "prop 12 1 0 0", "prop 21 0 0 0", "tab 1 0 0 0",
                          "prop 23 0 0 0"};
    EXPECT_EQ(calls, Seq({{"section 0 0 0"},
                          ReadPrologue(),
                          format,
                          Chars("abcdef"),
                          {"break 1 0"},
                          Chars("gh"),
                          {"break 1 0"},
                          Chars("ij"),
                          {"break 1 0"},
                          format,
                          {"height 2 240 0 0"},
                          Chars("kl"),
                          {"break 1 0", "break 2 0"}}));
}

// A page break takes effect at the end of the next line that does not run
// on; an empty record reports its own break and leaves it pending.
TEST(RecordLoop, PendingPageBreak) {
    DocumentBuilder doc;
    doc.PageBreak()
        .Line("run", 0, kTextF2RunsOn)
        .Line("aa")
        .Line("bb")
        .PageBreak()
        .Empty()
        .Line("cc")
        .Line("dd")
        .End();
    EXPECT_EQ(Reports(doc.Build()), Seq({Chars("run "),
                                         Chars("aa"),
                                         {"break 1 0"},
                                         Chars("bb"),
                                         {"break 1 0"},
                                         Chars("cc"),
                                         {"break 1 0"},
                                         Chars("dd")}));
}

// An alignment override on a line is undone at its end with the ruler's
// alignment: after the break, or at once when the line has none. A running
// line carries it to the next line's end. A stop at the break leaves it to
// the next read's format report.
TEST(RecordLoop, AlignmentOverrideIsUndoneAtTheLineEnd) {
    const Bytes centred = {0x10, 'a', 0xF8, 0xE7, 0x00, 'b', 'c'};  // centred from 'b' on
    DocumentBuilder doc;
    doc.Ruler("J")
        .Text(centred, kTextF1Paragraph)
        .Text(centred)
        .Text(centred, 0, kTextF2RunsOn)
        .Paragraph("dd")
        .Text(centred, kTextF1Paragraph)
        .Paragraph("ee")
        .End();
    TestSession s(doc.Build());
    s.rec.breakAnswers = {0, 0, 1};
    const Calls line = {"char 97", "prop 12 3 0 0", "char 98", "char 99"};
    const Calls justified = ParagraphFormat(0, 10800, 0, 4);
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                justified,
                                line,
                                {"break 1 0", "prop 12 4 0 0"},
                                line,
                                {"prop 12 4 0 0"},
                                line,
                                {"char 32"},
                                Chars("dd"),
                                {"break 1 0", "prop 12 4 0 0"},
                                line,
                                {"break 1 0"},
                                justified,
                                {"height 2 240 0 0"},
                                Chars("ee"),
                                {"break 1 0", "break 2 0"}}));
}

// Ruler, format and skipped records are left at body offset n, however much
// their interpreters read; a text record is not repositioned.
TEST(RecordLoop, NextRecordFollowsByLengthExceptAfterText) {
    const Bytes longRuler = Cat({{1, 0}, B("T"), {0, 0, 0}, B("TTTT")});  // unread tail
    const Bytes shortRuler = {40, 0, '-'};  // the string runs into the next record
    const Bytes longFormat = Cat({{1, 0}, B("pg"), {8, 12}, B("junk")});
    const Bytes shortFormat = {40, 0, 'p'};  // its selectors lie beyond the record
    const Calls oneTab = {"prop 13 0 10800 0", "prop 12 1 0 0", "prop 21 0 0 0", "tab 1 0 0 0",
                          "prop 23 0 0 0"};
    struct Case {
        const char* name;
        DocumentBuilder doc;
        Calls expected;
    };
    Case cases[] = {
        {"RulerLongerThanRead", DocumentBuilder().Record(longRuler, kRulerF1, 0).Paragraph("oT"),
         Seq({oneTab, Chars("oT"), {"break 1 0"}})},
        // The string is held to the record: the 'T' of the next record's text
        // is not a stop (reading on would let tiny rulers cost 64 KB each).
        {"RulerShorterThanRead", DocumentBuilder().Record(shortRuler, kRulerF1, 0).Paragraph("oT"),
         Seq({ParagraphFormat(0, 10800, 0, 1), Chars("oT"), {"break 1 0"}})},
        {"FormatLongerThanRead",
         DocumentBuilder().Record(longFormat, kFormatF1, kFormatF2).Line("aa").Line("bb"),
         Seq({Chars("aa"), {"break 1 0"}, Chars("bb")})},
        {"FormatShorterThanRead",
         DocumentBuilder().Record(shortFormat, kFormatF1, kFormatF2).Line("aa"), Chars("aa")},
        {"SkippedRecord",
         DocumentBuilder()
             .Record(B("\x10"
                       "abc"),
                     0x01, 0)
             .Paragraph("ok"),
         Seq({Chars("ok"), {"break 1 0"}})},
        // The repeat code's character lies after the body; the next header
        // is read after it.
        {"TextReadsPastItsBody",
         DocumentBuilder().Text(B("\x10\xF4\x03")).Raw(B("z")).Paragraph("ok"),
         Seq({Chars("zzzok"), {"break 1 0"}})},
    };
    for (Case& c : cases) EXPECT_EQ(Reports(c.doc.End().Build()), c.expected) << c.name;
}

// A record whose header bytes are 0xFF is an ordinary record, not the end of
// the input, even one that reads exactly like a header past the end.
TEST(RecordLoop, HeaderBytesOf0xFFAreNotTheEndOfInput) {
    DocumentBuilder doc;
    doc.Record(B("ab"), 0xFF, 0xFF)
        .RecordWithLength(0xFEFF, Bytes(0xFEFF, 'q'), 0xFF, 0xFF)
        .Paragraph("ok")
        .End();
    EXPECT_EQ(Reports(doc.Build()), Seq({Chars("ok"), {"break 1 0"}}));
}

// A document that ends before its end marker ends like one with a marker.
TEST(RecordLoop, CutOffDocumentsEndCleanly) {
    DocumentBuilder whole;
    whole.Paragraph("Hi").Paragraph("there").End();
    const Bytes full = whole.Build();
    const size_t second = DocumentBuilder::kHeaderSize + 4 + 3;  // the second header
    const Calls hi = Seq({Chars("Hi"), {"break 1 0"}});
    struct Case {
        const char* name;
        Bytes document;
        Calls expected;
    };
    std::vector<Case> cases = {
        {"NoEndMarker", Bytes(full.begin(), full.end() - 4),
         Seq({hi, Chars("there"), {"break 1 0"}})},
        {"CutInTheEndMarker", Bytes(full.begin(), full.end() - 2),
         Seq({hi, Chars("there"), {"break 1 0"}})},
    };
    for (size_t cut = 0; cut < 4; ++cut)
        cases.push_back({"CutInsideAHeader", Bytes(full.begin(), full.begin() + second + cut), hi});
    DocumentBuilder beyond;
    beyond.Header(1000).Paragraph("never").End();
    cases.push_back({"TextStartBeyondTheEnd", beyond.Build(), {}});
    DocumentBuilder negative;  // sign-widened to 0xFFFF8000
    negative.Header(0x8000).Paragraph("never").End();
    cases.push_back({"TextStartAbove32K", negative.Build(), {}});
    DocumentBuilder skipped;
    skipped.Paragraph("Hi").RecordWithLength(100, B("abcde"), 0x01, 0);
    cases.push_back({"CutInsideASkippedBody", skipped.Build(), hi});
    DocumentBuilder ruler;
    ruler.Paragraph("Hi").RecordWithLength(30, {1, 0, 'T'}, kRulerF1, 0);
    cases.push_back({"CutInsideARulerBody", ruler.Build(),
                     Seq({hi,
                          {"prop 13 0 10800 0", "prop 12 1 0 0", "prop 21 0 0 0", "tab 1 0 0 0",
                           "prop 23 0 0 0"}})});
    DocumentBuilder format;
    format.Paragraph("Hi").RecordWithLength(30, {1, 0, 'p', 'g'}, kFormatF1, kFormatF2);
    cases.push_back({"CutInsideAFormatBody", format.Build(), hi});
    for (const Case& c : cases) {
        TestSession s(c.document);
        s.Open();
        s.Section();
        int reads = 0;
        while (s.Read() != EWP4_READ_END && ++reads < 100) {
        }
        EXPECT_EQ(reads, 0) << c.name;
        EXPECT_EQ(s.rec.calls, Seq({{"section 0 0 0"}, ReadPrologue(), c.expected, {"break 2 0"}}))
            << c.name;
    }
}

// Inside a text body the missing bytes are the end-of-input value; the
// document still ends after that line.
TEST(RecordLoop, CutInsideATextBodyEnds) {
    DocumentBuilder doc;
    doc.RecordWithLength(40,
                         B("\x10"
                           "ab"),
                         kTextF1Paragraph, 0);
    TestSession s(doc.Build());
    // No paragraph break: the line's end is not in the file.
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"}, ReadPrologue(), Chars("ab"), {"break 2 0"}}));
}

// A host read that fails in the middle of the text ends it.
TEST(RecordLoop, FailedHostReadEndsTheText) {
    DocumentBuilder doc;
    doc.Record(Bytes(3000, 'q'), 0x01, 0).Paragraph("far").End();
    TestSession s(doc.Build());
    ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
    s.Section();
    s.io.failAllReads = true;
    s.rec.Clear();
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), {"break 2 0"}}));
}

}  // namespace
