// Format records: line spacing written as text, page breaks and special
// character 4, chosen by the two selector bytes after the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/proc_block.h"
#include "reports.h"

namespace {

using Calls = std::vector<std::string>;

// A format record with the body given byte for byte.
void FormatBody(DocumentBuilder& d, const Bytes& body) { d.Record(body, kFormatF1, kFormatF2); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(FormatRecord, LineSpacingIsFoundByTwoScansFromTheLengthField) {
    // The first scan stops at the space after "ab", the second at the 'g';
    // the two spaces are skipped, then "2.5".
    const Calls calls = ReportsAfter({}, [](DocumentBuilder& d) {
        FormatBody(d, Concat({{0x0B, 0x00}, B("ab cdg  2.5 "), {6, 13}}));
    });
    EXPECT_EQ(calls, Calls({"height 2 600 0 0", "break 2 0"}));
}

TEST(FormatRecord, LineSpacingValues) {
    const std::pair<const char*, Calls> cases[] = {
        {"1", {"height 2 240 0 0"}},
        {"1.5", {"height 2 360 0 0"}},
        {"0", {"height 2 0 0 0"}},
        {"9.9", {"height 2 2376 0 0"}},
        {"3x", {"height 2 720 0 0"}},
        {"2.x", {}},
        {"2.", {}},
        {"x.5", {}},
        {"x", {}},
    };
    for (const auto& [value, reports] : cases) {
        const Calls calls = ReportsAfter(
            {}, [&value = value](DocumentBuilder& d) { d.LineSpacing(value).Paragraph("ab"); });
        EXPECT_EQ(calls, Seq({reports, Chars("ab"), kParagraphThenEnd})) << value;
    }
}

TEST(FormatRecord, LengthFieldTakesPartInTheScan) {
    // A low byte 0x20 or 0xFF ends the first scan at once.
    Bytes space = Concat({{0x20, 0x00}, B("g  3 "), Bytes(28, 'q'), {6, 13}});
    Bytes ff = Concat({{0xFF, 0x00}, B("g  4 "), Bytes(251, 'q'), {6, 13}});
    // With L = 65535 the selectors stand at offsets 2 and 3, and both scans
    // end on the bytes of L.
    Bytes wrapped = {0xFF, 0xFF, 6, 13, '5', ' '};
    const std::pair<Bytes, std::string> cases[] = {
        {space, "height 2 720 0 0"}, {ff, "height 2 960 0 0"}, {wrapped, "height 2 1200 0 0"}};
    for (const auto& [body, height] : cases) {
        const Calls calls =
            ReportsAfter({}, [&body = body](DocumentBuilder& d) { FormatBody(d, body); });
        EXPECT_EQ(calls, Calls({height, "break 2 0"})) << height;
    }
}

TEST(FormatRecord, LineSpacingScanStopsAtTheEndOfTheRecord) {
    // No space in this record; the line after it holds one, and a spacing
    // there is not taken for this record's.
    const Calls calls = ReportsAfter(
        {}, [](DocumentBuilder& d) { d.Format("abcdefg", 6, 13).Paragraph(" g  3 "); });
    EXPECT_EQ(calls, Seq({Chars(" g  3 "), kParagraphThenEnd}));

    // Nor at the end of the input.
    DocumentBuilder cut;
    cut.Format("abcdefg", 6, 13);
    EXPECT_EQ(ReportsOf(cut), Seq({{"section 0 0 0"}, ReadPrologue(), {"break 2 0"}}));
}

TEST(FormatRecord, PageBreakEndsTheNextLineThatDoesNotRunOn) {
    // Without margins no line is short, so a line with no flags ends no
    // paragraph on its own.
    const Calls pending = ReportsAfter({}, [](DocumentBuilder& d) {
        d.PageBreak().Line("ab", 0, kTextF2RunsOn).Line("cd").Line("ef");
    });
    EXPECT_EQ(pending, Seq({Chars("ab "), Chars("cd"), {"break 1 0"}, Chars("ef"), {"break 2 0"}}));

    const Calls notABreak =
        ReportsAfter({}, [](DocumentBuilder& d) { d.Format("pg", 8, 13).Line("cd"); });
    EXPECT_EQ(notABreak, Seq({Chars("cd"), {"break 2 0"}}));
}

TEST(FormatRecord, PageBreakIsOnlyRecorded) {
    DocumentBuilder doc;
    doc.PageBreak().End();
    TestSession s(doc.Build());
    s.ReadAll();
    EXPECT_EQ(s.block->reader.pageBreakPending, 1);
    EXPECT_EQ(s.rec.calls, Seq({{"section 0 0 0"}, ReadPrologue(), {"break 2 0"}}));
}

TEST(FormatRecord, SpecialFour) {
    const Calls calls =
        ReportsAfter({}, [](DocumentBuilder& d) { d.Format("xx", 10, 10).Line("ab"); });
    EXPECT_EQ(calls, Seq({{"special 4"}, Chars("ab"), {"break 2 0"}}));
}

TEST(FormatRecord, OtherSelectorPairsDoNothing) {
    const std::pair<uint8_t, uint8_t> pairs[] = {{6, 12},  {6, 10}, {8, 10}, {8, 13}, {10, 13},
                                                 {10, 12}, {7, 13}, {13, 6}, {0, 0},  {0xFF, 0xFF}};
    for (auto [s1, s2] : pairs) {
        // The text would be a valid spacing of 2 for selectors 6 and 13.
        const Calls calls = ReportsAfter({}, [s1 = s1, s2 = s2](DocumentBuilder& d) {
            d.Format("sp lg  2 ", s1, s2).Line("ab");
        });
        EXPECT_EQ(calls, Seq({Chars("ab"), {"break 2 0"}})) << int{s1} << " " << int{s2};
    }
}

}  // namespace
