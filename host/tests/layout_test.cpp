// The layout rules (host/layout.h), alone and as the model builder applies
// them to the module's reports of built documents.
#include "host/layout.h"

#include <gtest/gtest.h>

#include "document_builder.h"
#include "host/tests/model_of.h"

namespace ewp4host {
namespace {

struct Indents {
    int32_t left, right, firstLine;
};

TEST(Layout, RulerIndentsAreMendedToASoundLine) {
    struct Case {
        const char* what;
        Indents reported, sound;
    };
    const Case cases[] = {
        {"before any ruler: the whole line", {0, 10800, 0}, {0, 0, 0}},
        {"margins 10 and 75", {1440, 0, 1440}, {1440, 0, 1440}},
        {"right margin at 80: into the page's margin", {0, -720, 0}, {0, -720, 0}},
        {"right margin at 200: the page's edge", {0, -18000, 0}, {0, -720, 0}},
        {"right margin left of the left one: the whole line", {5760, 7200, 5760}, {5760, 0, 5760}},
        {"left margin at 200, right at 210", {28800, -19440, 28800}, {10080, -720, 10080}},
        {"a width of one column: the narrowest line", {1440, 9216, 1440}, {1440, 7920, 1440}},
        {"a first line left of the page", {0, 0, -144}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParagraphFormat f;
        SetRulerIndents(&f, c.reported.left, c.reported.right, c.reported.firstLine);
        EXPECT_EQ(f.leftIndent, c.sound.left);
        EXPECT_EQ(f.rightIndent, c.sound.right);
        EXPECT_EQ(f.firstLineIndent, c.sound.firstLine);
        EXPECT_GE(RightEdge(f) - std::max(f.leftIndent, f.firstLineIndent), kMinTextTwips);
    }
}

TEST(Layout, AnIndentMarkHangsTheFirstLineAtTheRulersMargin) {
    ParagraphFormat f;
    SetRulerIndents(&f, 1440, 1584, 1440);
    SetIndentMark(&f, 2016, 1584);
    EXPECT_EQ(f.leftIndent, 2016);
    EXPECT_EQ(f.firstLineIndent, 1440);
    EXPECT_EQ(FirstLineOffset(f), -576);
    // The tab after "1." goes to the indent, the text's start.
    EXPECT_EQ(NextTabStop(f, 1440 + 2 * kColumnTwips).position, 2016);
}

TEST(Layout, ATabGoesToTheFirstStopPastTheTextBeforeIt) {
    ParagraphFormat f;
    SetRulerIndents(&f, 1296, 0, 1296);
    const TabStop stops[] = {{TabKind::Left, 0, 7056}, {TabKind::Right, 0, 2736}};
    SetTabStops(&f, stops, 2);
    ASSERT_EQ(f.tabStops.size(), 2u);
    EXPECT_EQ(f.tabStops[0].position, 2736);  // by position
    EXPECT_EQ(StopFromIndent(f.tabStops[0], f), 1440);
    struct Case {
        int32_t x, stop;
    };
    // Default stops every half inch only after the ruler's last stop, and
    // inside the right edge: past the last, the tab goes to the next line.
    for (const Case& c : {Case{0, 2736}, Case{2736, 7056}, Case{3000, 7056}, Case{7056, 7200},
                          Case{10000, 10080}, Case{10700, 2736}, Case{10900, 2736}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(NextTabStop(f, c.x).position, c.stop);
        EXPECT_EQ(TabWrapsLine(f, c.x), c.x >= 10080);
    }
    // A ruler's own stop at the right edge is on the line.
    ParagraphFormat edge;
    const TabStop atEdge[] = {{TabKind::Right, 0, kLineTwips}};
    SetTabStops(&edge, atEdge, 1);
    EXPECT_EQ(NextTabStop(edge, 10000).position, kLineTwips);
    EXPECT_FALSE(TabWrapsLine(edge, 10000));
    EXPECT_EQ(NextTabStop(f, 0).kind, TabKind::Right);
    ParagraphFormat none;
    EXPECT_EQ(NextTabStop(none, 0).position, 720);
    EXPECT_EQ(NextTabStop(none, 720).position, 1440);
    // Aligned at the stop when the text fits before it, after the text otherwise.
    EXPECT_EQ(TabTarget({TabKind::Right, 0, 2736}, 144, 432, 0), 2304);
    EXPECT_EQ(TabTarget({TabKind::Center, 0, 2736}, 144, 432, 0), 2520);
    EXPECT_EQ(TabTarget({TabKind::Decimal, 0, 2736}, 144, 720, 288), 2448);
    EXPECT_EQ(TabTarget({TabKind::Right, 0, 2736}, 2600, 432, 0), 2600);
    // Stops off the page go.
    const TabStop far[] = {{TabKind::Left, 0, -144}, {TabKind::Left, 0, 28800}};
    SetTabStops(&f, far, 2);
    EXPECT_TRUE(f.tabStops.empty());
}

TEST(Layout, TheCursorFollowsWrappedFixedPitchText) {
    ParagraphFormat f;
    SetRulerIndents(&f, 1440, 0, 0);  // the first line from the edge, the rest at 10 columns
    LineCursor cursor(f);
    for (int i = 0; i < 74; ++i) cursor.Character(false, kColumnTwips);
    EXPECT_EQ(cursor.x(), 74 * kColumnTwips);
    cursor.Character(true, kColumnTwips);
    for (int i = 0; i < 3; ++i) cursor.Character(false, kColumnTwips);  // the word wraps
    EXPECT_EQ(cursor.x(), 1440 + 3 * kColumnTwips);
    // Spaces hang past the edge however many; the tab after them starts the next line.
    for (int i = 0; i < 20'000'000; ++i) cursor.Character(true, CharacterTwips(kMaxFontPoints));
    EXPECT_LE(cursor.x(), RightEdge(f) + CharacterTwips(kMaxFontPoints));
    bool nextLine = false;
    const TabStop stop = cursor.NextStop();
    EXPECT_EQ(cursor.Tab(stop, 0, 0, &nextLine), 2160 - 1440);
    EXPECT_TRUE(nextLine);
}

TEST(Layout, SizesAndLineHeightsStayWithinBounds) {
    EXPECT_EQ(SoundFontPoints(0), 0);
    EXPECT_EQ(SoundFontPoints(12), 12);
    EXPECT_EQ(SoundFontPoints(65535), 1638);
    EXPECT_EQ(SoundFontPoints(-15), 1);
    EXPECT_EQ(SoundLineHeight(0), 240);
    EXPECT_EQ(SoundLineHeight(600), 600);
    EXPECT_EQ(SoundLineHeight(99999), 2376);
    EXPECT_EQ(CharacterTwips(0), 144);
    EXPECT_EQ(CharacterTwips(24), 288);
}

TEST(Layout, TheModelHoldsTheMendedReports) {
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, -15}});
    doc.Paragraph("before any ruler");
    // Margin at column 10, a stop at 14, the indent marker at 15, right margin at 75.
    doc.Ruler(B("\xF4\x0A-L\xF4\x03-T1\xF4\x3B-R"));
    doc.Paragraph("plain");
    doc.Paragraph("1.\t# the item");
    doc.Paragraph("\xF8\xE6\x01huge");
    doc.Ruler(B("\xF4\xC8-L\xF4\x09-R"));  // left margin at 200, right at 210
    doc.Paragraph("far right");
    Document d = DocumentOf(doc.Build());
    ASSERT_EQ(d.paragraphs.size(), 5u);
    const ParagraphFormat& first = d.paragraphs[0].format;
    EXPECT_EQ(first.leftIndent, 0);
    EXPECT_EQ(first.rightIndent, 0);
    const ParagraphFormat& plain = d.paragraphs[1].format;
    EXPECT_EQ(plain.leftIndent, 1440);
    EXPECT_EQ(plain.rightIndent, 0);
    ASSERT_EQ(plain.tabStops.size(), 2u);
    const ParagraphFormat& item = d.paragraphs[2].format;
    EXPECT_EQ(item.leftIndent, 2016);
    EXPECT_EQ(item.firstLineIndent, 1440);
    EXPECT_EQ(d.paragraphs[3].format.leftIndent, 1440);  // the mark lasts its paragraph
    EXPECT_EQ(d.paragraphs[3].spans.back().format.fontSize, 1638);
    const ParagraphFormat& far = d.paragraphs[4].format;
    EXPECT_EQ(far.rightIndent, -kSideMarginTwips);
    EXPECT_EQ(far.leftIndent, kLineTwips + kSideMarginTwips - kMinTextTwips);
}

}  // namespace
}  // namespace ewp4host
