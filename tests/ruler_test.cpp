// Ruler records: margins, alignment and tab stops by column, and how the
// paragraph format is reported from them.
#include <gtest/gtest.h>

#include <algorithm>

#include "instance/proc_block.h"
#include "test_session.h"

namespace {

struct Stop {
    int kind;
    int alignChar;
    int column;
};

// What EmitParagraphFormat reports for these ruler fields.
std::vector<std::string> Format(int left, int right, int alignment,
                                const std::vector<Stop>& stops) {
    std::vector<std::string> out = {
        "prop 13 " + std::to_string(left * 144) + " " + std::to_string(10800 - right * 144) + " " +
            std::to_string(left * 144),
        "prop 12 " + std::to_string(alignment) + " 0 0", "prop 21 0 0 0"};
    for (const Stop& stop : stops)
        out.push_back("tab " + std::to_string(stop.kind) + " " + std::to_string(stop.alignChar) +
                      " 0 " + std::to_string(stop.column * 144));
    out.push_back("prop 23 0 0 0");
    return out;
}

// A run code: n times code k.
Bytes RunOf(uint8_t n, uint8_t k) { return {0xF4, n, k}; }
Bytes Repeat(size_t n, uint8_t code) { return Bytes(n, code); }

// count kind-1 stops at consecutive columns from first.
std::vector<Stop> LeftStops(int first, int count) {
    std::vector<Stop> stops;
    for (int i = 0; i < count; ++i) stops.push_back({1, 0, first + i});
    return stops;
}

// Everything the reads report for a document between the first read's
// prologue and the final end break.
std::vector<std::string> ReportsBetween(TestSession& s) {
    std::vector<std::string> calls = s.ReadAll();
    const size_t head = 1 + ReadPrologue().size();  // the section start, the prologue
    EXPECT_GE(calls.size(), head + 1);
    EXPECT_EQ(calls.back(), "break 2 0");
    if (calls.size() < head + 1) return {};
    return {calls.begin() + static_cast<std::ptrdiff_t>(head), calls.end() - 1};
}

struct RulerCase {
    const char* name;
    Bytes rulerString;
    std::vector<std::string> expected;
};

void PrintTo(const RulerCase& c, std::ostream* out) { *out << c.name; }

class RulerStrings : public ::testing::TestWithParam<RulerCase> {};

TEST_P(RulerStrings, ParseIntoTheReportedFormat) {
    DocumentBuilder doc;
    doc.Ruler(GetParam().rulerString).End();
    TestSession s(doc.Build());
    EXPECT_EQ(ReportsBetween(s), GetParam().expected);
}

// Run (10, '-') puts the column counter at 10 without making an entry; a
// trailing 'R' shows where a code left the counter (rightMargin = counter).
const Bytes kAt10 = RunOf(10, '-');

INSTANTIATE_TEST_SUITE_P(
    Codes, RulerStrings,
    ::testing::Values(
        RulerCase{"MarginsAndOneTab", Cat({B("L"), RunOf(5, '-'), B("T"), RunOf(10, '-'), B("R")}),
                  Format(0, 17, 1, {{1, 0, 6}})},
        RulerCase{"LoneBytesOccupyNoColumn", B("L--T"), Format(0, 0, 1, {{1, 0, 1}})},
        RulerCase{"LeftMarginAtItsColumn", Cat({RunOf(3, '-'), B("L")}), Format(3, 0, 1, {})},
        RulerCase{"JustifiedRightMargin", Cat({RunOf(5, '-'), B("J")}), Format(0, 5, 4, {})},
        RulerCase{"LowerCaseMarginCodes", B("--r-j"), Format(0, 1, 4, {})},
        RulerCase{"RightMarginBeyondTheLine", Cat({RunOf(80, '-'), B("R")}), Format(0, 80, 1, {})},
        RulerCase{"SingleTabCodes", B("\x14T^N1AIai"),
                  Format(0, 0, 1,
                         {{1, 0, 0},
                          {1, 0, 1},
                          {3, 0, 2},
                          {4, '.', 3},
                          {1, 0, 4},
                          {1, 0, 5},
                          {1, 0, 6},
                          {1, 0, 7},
                          {1, 0, 8}})},
        RulerCase{"XWithAPrintableCharacter", B("X$R"), Format(0, 1, 1, {{4, '$', 0}})},
        RulerCase{"XFollowedByX", B("XXR"), Format(0, 1, 1, {{4, 'X', 0}})},
        // The tab is given back and read again as a code, which is ignored.
        RulerCase{"XFollowedByATab", B("X\x09R"), Format(0, 1, 1, {{4, 0, 0}})},
        RulerCase{"XRunNonPrintableAt10", Cat({kAt10, RunOf(3, 'X'), B("\x0DR")}),
                  Format(0, 14, 1, {{2, 0, 13}})},
        RulerCase{"XRunPrintableAt10", Cat({kAt10, RunOf(3, 'X'), B("$R")}),
                  Format(0, 14, 1, {{4, '$', 13}})},
        RulerCase{"CaretRunAt10", Cat({kAt10, RunOf(7, '^'), B("R")}),
                  Format(0, 11, 1, {{3, 0, 13}})},
        RulerCase{"IndentRunAt10", Cat({kAt10, RunOf(3, '1'), B("R")}),
                  Format(0, 14, 1, {{1, 0, 15}})},
        RulerCase{"NRunAt10ConsumesTheDash", Cat({kAt10, RunOf(4, 'N'), B("-R")}),
                  Format(0, 15, 1, {{4, '.', 14}})},
        RulerCase{"NRunKeepsOtherCharacters", Cat({kAt10, RunOf(4, 'N'), B(",R")}),
                  Format(0, 15, 1, {{4, ',', 14}})},
        RulerCase{"TRunMakesConsecutiveStops", Cat({B("-"), RunOf(3, 'T'), B("R")}),
                  Format(0, 3, 1, {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}})},
        RulerCase{"MarginCodesInARunOnlyAdvance",
                  Cat({RunOf(2, 'L'), RunOf(2, 'R'), RunOf(2, 'J'), RunOf(2, 0x14), B("R")}),
                  Format(0, 8, 1, {})},
        RulerCase{"EmptyIndentRunAtColumn0StoresMinusOne", Cat({RunOf(0, 'I'), B("R")}),
                  Format(0, 1, 1, {{1, 0, -1}})},
        // The 61st code makes no entry and does not advance the counter.
        RulerCase{"SixtyOneTabCodesKeepSixty", Cat({Repeat(61, 'T'), B("R")}),
                  Format(0, 60, 1, LeftStops(0, 60))}),
    [](const ::testing::TestParamInfo<RulerCase>& param) { return param.param.name; });

// With the table full, codes still read their operands, and the runs that
// advance by n still do.
TEST(Ruler, FullTableCodesStillConsumeTheirBytes) {
    const Bytes full = Repeat(60, 'T');
    struct Case {
        const char* name;
        Bytes tail;
        int rightMargin;
    };
    const Case cases[] = {
        {"XDropsAPrintableCharacter", B("XLR"), 60},  // the 'L' is the X's character
        {"XGivesBackANonPrintable", B("X\x09R"), 60},
        {"XRunAdvances", Cat({RunOf(3, 'X'), B("$R")}), 63},
        {"NRunAdvancesAndReadsItsCharacter", Cat({RunOf(3, 'N'), B("RR")}), 63},
        {"IndentRunDoesNotAdvance", Cat({RunOf(3, 'I'), B("R")}), 60},
        {"CaretRunDoesNotAdvance", Cat({RunOf(3, '^'), B("R")}), 60},
        {"TRunDoesNotAdvance", Cat({RunOf(3, 'T'), B("R")}), 60},
        {"IndentMarkerMakesNoEntry", B("IR"), 60},
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        doc.Ruler(Cat({full, c.tail})).End();
        TestSession s(doc.Build());
        s.ReadAll();
        const ReaderState& state = s.block->reader;
        EXPECT_EQ(state.tabCount, 60) << c.name;
        EXPECT_EQ(state.rightMargin, c.rightMargin) << c.name;
        EXPECT_EQ(state.hasIndentTab, 0) << c.name;
    }
}

TEST(Ruler, IndentMarkersSetHasIndentTab) {
    struct Case {
        Bytes rulerString;
        int hasIndentTab;
    };
    const Case cases[] = {
        {B("1"), 1},
        {B("A"), 1},
        {B("I"), 1},
        {B("a"), 1},
        {B("i"), 1},
        {RunOf(2, 'i'), 1},
        {B("T^NX.\x14LRJ"), 0},
        {RunOf(2, 'T'), 0},
    };
    for (const Case& c : cases) {
        DocumentBuilder doc;
        doc.Ruler(c.rulerString).End();
        TestSession s(doc.Build());
        s.ReadAll();
        EXPECT_EQ(s.block->reader.hasIndentTab, c.hasIndentTab)
            << std::string(c.rulerString.begin(), c.rulerString.end());
    }
}

// The reports of the second of two rulers; the first has margins 2 and 30,
// justified, a tab at 3 and an indent marker at 29.
std::vector<std::string> SecondRulerReports(const Bytes& secondBody) {
    DocumentBuilder doc;
    doc.Ruler(Cat({RunOf(2, '-'), B("L-T"), RunOf(25, '-'), B("IJ")}))
        .Record(secondBody, kRulerF1, 0)
        .End();
    TestSession s(doc.Build());
    std::vector<std::string> reports = ReportsBetween(s);
    EXPECT_EQ(s.block->reader.hasIndentTab, 0);
    const std::vector<std::string> first = Format(2, 30, 4, {{1, 0, 3}, {1, 0, 29}});
    if (reports.size() < first.size() || !std::equal(first.begin(), first.end(), reports.begin())) {
        ADD_FAILURE() << "the first ruler was not reported as expected";
        return {};
    }
    return {reports.begin() + static_cast<std::ptrdiff_t>(first.size()), reports.end()};
}

Bytes RulerBody(const Bytes& rulerString, const Bytes& after) {
    Bytes body;
    DocumentBuilder::AppendWord(body, static_cast<uint16_t>(rulerString.size()));
    return Cat({body, rulerString, after});
}

TEST(Ruler, SkipByteKeepsThePreviousMarginsWithNoTabs) {
    for (uint8_t skip : {20, 21, 22, 23}) {
        EXPECT_EQ(SecondRulerReports(RulerBody(B("L-T-R"), {0, 0, skip})), Format(2, 30, 4, {}))
            << int{skip};
    }
    for (uint8_t parsed : {0, 19, 24, 0xFF}) {
        EXPECT_EQ(SecondRulerReports(RulerBody(B("L-T-R"), {0, 0, parsed})),
                  Format(0, 2, 1, {{1, 0, 1}}))
            << int{parsed};
    }
}

TEST(Ruler, EmptyStringKeepsTheMarginsAndClearsTheTabs) {
    EXPECT_EQ(SecondRulerReports(RulerBody({}, {0, 0, 0})), Format(2, 30, 4, {}));
}

// An 'N' run reads four bytes but counts three, so the parser reads the
// first byte after the string as one more code.
TEST(Ruler, NRunReadsOneBytePastTheString) {
    DocumentBuilder doc;
    doc.Record(RulerBody(Cat({RunOf(3, 'N'), B("-")}), Bytes{'T', 0, 0}), kRulerF1, 0).End();
    TestSession s(doc.Build());
    EXPECT_EQ(ReportsBetween(s), Format(0, 0, 1, {{4, '.', 3}, {1, 0, 4}}));
}

// A restored tab count above the table's 60 rows reports the 60 rows only.
TEST(ParagraphFormat, RestoredTabCountIsBoundedByTheTable) {
    DocumentBuilder doc;
    doc.Ruler(Repeat(60, 'T')).End();
    TestSession s(doc.Build());
    s.ReadAll();
    uint8_t saved[EWP4_SAVE_BLOCK_SIZE];
    s.api.getData(saved, s.block);
    saved[426] = 0xFF;  // tabCount 0xFFFF
    saved[427] = 0xFF;
    s.api.setData(saved, s.block);
    s.rec.Clear();
    s.api.streamSeek(s.stream, s.block);
    s.Read();
    ASSERT_GE(s.rec.calls.size(), 64u);
    std::vector<std::string> tabs(s.rec.calls.begin() + 3, s.rec.calls.begin() + 63);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(tabs[i], "tab 1 0 0 " + std::to_string(i * 144));
    EXPECT_EQ(s.rec.calls[63], "prop 23 0 0 0");
}

}  // namespace
