// A short document read through the entry points from open to end.
#include <gtest/gtest.h>

#include "session.h"

namespace {

TEST(WholeDocument, TwoParagraphsWithAFontTable) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Paragraph("Hi")
        .Text(B("\x10" "a\xF8\xE6\x01" "bc"), kTextF1Paragraph)
        .End();
    Session s(doc.Build());
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"}, ReadPrologue(), Chars("Hi"), {"break 1 0"},
                                Chars("a"), {"font 9", "size 10"}, Chars("bc"), {"break 1 0"},
                                {"break 2 0"}}));
    EXPECT_FALSE(s.rec.userValueMismatch);
}

}  // namespace
