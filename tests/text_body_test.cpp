// The body of a text line: characters, codes, escape sub-codes and the
// count rules, shown as the whole call sequence each body produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instance/proc_block.h"
#include "reports.h"

namespace {

using Calls = std::vector<std::string>;

struct LineCase {
    const char* name;
    Bytes body;
    Calls reports;  // before the line's paragraph break
};

void ExpectLines(const std::vector<LineCase>& cases, const DocumentBuilder& setup = {}) {
    for (const LineCase& c : cases)
        EXPECT_EQ(LineReports(c.body, setup), Seq({c.reports, kParagraphThenEnd})) << c.name;
}

// Code bytes, then text: Body({0x10, 0xF8, 0xE6, 0x00}, "ab").
Bytes Body(std::initializer_list<uint8_t> codes, std::string_view text) {
    Bytes body(codes);
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

Calls Repeated(const std::string& call, int times) {
    return Calls(static_cast<size_t>(times), call);
}

TEST(TextBody, LastByteIsACharacterAfterACharacterAndDroppedAfterACode) {
    ExpectLines({
        {"attribute byte then text", B("\x10Hi "), Chars("Hi ")},
        {"one byte after the attribute byte", B("\x10x"), {}},
        {"tab then last byte", Body({0x10, 'a', 0x09}, "b"), Seq({Chars("a"), {"special 1"}})},
        {"hyphen then last byte", Body({0x10}, "a-b"), Chars("a-")},
        {"last tab after a character", Body({0x10}, "ab\x09"), Chars("ab")},
        {"last escape after a character", Body({0x10}, "ab\xF8"), Seq({Chars("ab"), {"char 248"}})},
        {"last percent after a character", Body({0x10}, "a%"), Chars("a%")},
        {"last repeat after a code is not acted on", B("\x10\x07\xF4"), {"special 6"}},
        {"last byte as an operand", Body({0x10}, "a\xF4\x03z"), Chars("azzz")},
        {"attribute byte alone", B("\x04"), {"prop 8 2 1 0"}},
    });
}

TEST(TextBody, CodesAndCharacters) {
    ExpectLines({
        {"plain range ends", B("\x10 ~!z"), Chars(" ~!z")},
        {"bell, line draw, tab", B("\x10\x07\xC4\x09xy"),
         Seq({{"special 6", "special 7", "special 1"}, Chars("xy")})},
        {"other bytes are characters that end like codes",
         Body({0x10, 0x00, 0x06, 0x7F, 0xC3, 0xF6, 0xFF}, "."),
         {"char 0", "char 6", "char 127", "char 195", "char 246", "char 255"}},
        {"percent with no keyword", B("\x10%xyz"), Chars("%xyz")},
        {"indent mark without an indent ruler", Body({0x10}, "a#bc"), Chars("a#bc")},
        {"repeat of a character", B("\x10\xF4\x05-."), Chars("-----")},
        {"repeat of a tab", B("\x10\xF4\x02\x09."), {"special 1", "special 1"}},
        {"repeat of nothing", Body({0x10, 0xF4, 0x00}, "x."), {}},
        {"repeat of a code byte", B("\x10\xF4\x02\xF8."), {"char 248", "char 248"}},
        {"spaces", B("\x10\xF5\x03."), Chars("   ")},
    });
}

// Operands each sub-code takes, by class; attribute bytes are tested apart.
int OperandsOf(int subCode) {
    if (subCode == 0xE6 || subCode == 0xE7) return 1;
    if ((subCode >= 0xE0 && subCode <= 0xE5) || subCode == 0xEA) return 1;
    if (subCode == 0xF0) return 2;
    return 0;
}

TEST(TextBody, EverySubCodeTakesItsOperands) {
    // 'x' and 'y' look like no operand any sub-code acts on: font index 120
    // is out of range, alignment 'x' reports nothing, and neither looked-at
    // pattern (4, or 4 'O') is there.
    for (int s = 0; s <= 0xFF; ++s) {
        DocumentBuilder doc;
        doc.Text({0x10, 0xF8, static_cast<uint8_t>(s), 'x', 'y', 'a', 'b'}, kTextF1Paragraph).End();
        TestSession session(doc.Build());
        Calls calls = session.ReadAll();
        calls.erase(calls.begin(),
                    calls.begin() + 1 + static_cast<std::ptrdiff_t>(ReadPrologue().size()));
        Calls chars;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(chars),
                     [](const std::string& c) { return c.rfind("char ", 0) == 0; });
        const std::string text = std::string("xyab").substr(static_cast<size_t>(OperandsOf(s)));
        EXPECT_EQ(chars, Chars(text)) << "sub-code " << s;
        // Sub-codes 1 to 223 are attribute bytes; the rest leave the attributes.
        const bool attribute = s >= 1 && s <= 223;
        EXPECT_EQ(session.block->reader.attrFlags, attribute ? s : 0x10) << "sub-code " << s;
        if (!attribute && s != 0xE7) {
            EXPECT_EQ(calls, Seq({Chars(text), kParagraphThenEnd})) << "sub-code " << s;
        }
    }
}

TEST(TextBody, LookedAtBytesAreGivenBackUnlessTheyMatch) {
    ExpectLines({
        {"0 with 4 is three bytes", Body({0x10, 0xF8, 0x00, 0x04}, "ab"), Chars("ab")},
        {"0 with another byte gives it back", Body({0x10, 0xF8, 0x00}, "Ab"), Chars("Ab")},
        {"toggle pattern", B("\x10\xF8\xFD\x04Oab"), Seq({{"prop 8 12 1 0"}, Chars("ab")})},
        {"toggle bytes that do not match are read as codes", B("\x10\xF8\xFD\x04Xab"),
         Seq({{"char 4"}, Chars("Xab")})},
        {"given-back byte can be the last one", Body({0x10, 0xF8, 0x00}, "A"), {}},
    });
}

TEST(TextBody, ToggledAttributeIsNotReportedAgainByTheNextRead) {
    DocumentBuilder doc;
    doc.Text(B("\x10\xF8\xFD\x04Oab"), kTextF1Paragraph).Paragraph("cd").End();
    TestSession s(doc.Build());
    s.rec.breakAnswers = {1};
    s.Open();
    s.Section();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    s.rec.Clear();
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.block->reader.toggleAttrOn, 1);
    EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), Chars("cd"), kParagraphThenEnd}));
}

TEST(TextBody, ToggleStatesOnTwoLines) {
    const Bytes toggle = B("\x10\xF8\xFD\x04Oab");
    const Calls calls = ReportsAfter({}, [&](DocumentBuilder& d) {
        d.Text(toggle, kTextF1Paragraph).Text(toggle, kTextF1Paragraph);
    });
    EXPECT_EQ(calls, Seq({{"prop 8 12 1 0"},
                          Chars("ab"),
                          {"break 1 0", "prop 8 12 0 0"},
                          Chars("ab"),
                          kParagraphThenEnd}));
}

TEST(TextBody, FontChangesReportTheFontTableRow) {
    DocumentBuilder fonts;
    fonts.FontTable({{7, 120}, {9, 100}, {11, 140}, {13, 240}, {15, -150}});
    ExpectLines(
        {
            {"row 3", Body({0x10, 0xF8, 0xE6, 0x03}, "ab"),
             Seq({{"font 13", "size 24"}, Chars("ab")})},
            {"row 3 twice", Body({0x10, 0xF8, 0xE6, 0x03, 0xF8, 0xE6, 0x03}, "ab"),
             Seq({{"font 13", "size 24"}, Chars("ab")})},
            {"row 0 first is the font in force", Body({0x10, 0xF8, 0xE6, 0x00}, "ab"), Chars("ab")},
            {"back to row 0", Body({0x10, 0xF8, 0xE6, 0x01, 0xF8, 0xE6, 0x00}, "ab"),
             Seq({{"font 9", "size 10", "font 7", "size 12"}, Chars("ab")})},
            {"negative size is widened without sign", Body({0x10, 0xF8, 0xE6, 0x04}, "ab"),
             Seq({{"font 15", "size 65521"}, Chars("ab")})},
            {"index 98 is the last row", Body({0x10, 0xF8, 0xE6, 0x62}, "ab"),
             Seq({{"font 0", "size 0"}, Chars("ab")})},
            {"index 99 and 255 change nothing",
             Body({0x10, 0xF8, 0xE6, 0x63, 0xF8, 0xE6, 0xFF}, "ab"), Chars("ab")},
        },
        fonts);
}

TEST(TextBody, FontIndexLastsIntoTheNextLine) {
    DocumentBuilder fonts;
    fonts.FontTable({{7, 120}, {9, 100}});
    const Bytes change = Body({0x10, 0xF8, 0xE6, 0x01}, "ab");
    const Calls calls = ReportsAfter(fonts, [&](DocumentBuilder& d) {
        d.Text(change, kTextF1Paragraph).Text(change, kTextF1Paragraph);
    });
    EXPECT_EQ(
        calls,
        Seq({{"font 9", "size 10"}, Chars("ab"), {"break 1 0"}, Chars("ab"), kParagraphThenEnd}));
}

TEST(TextBody, FontChangeIsKeptInTheReadingPoint) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}, {11, -140}})
        .Text(Body({0x10, 0xF8, 0xE6, 0x02}, "ab"), kTextF1Paragraph)
        .End();
    TestSession s(doc.Build());
    s.ReadAll();
    EXPECT_EQ(s.block->reader.fontIndex, 2);
    EXPECT_EQ(s.block->reader.fontSize, -14);
}

TEST(TextBody, AlignmentOverrideIsUndoneAfterTheLine) {
    const Calls restore = {"break 1 0", "prop 12 1 0 0", "break 2 0"};
    const std::pair<Bytes, Calls> cases[] = {
        {Body({0x10, 0xF8, 0xE7, 0x00}, "ab"), Seq({{"prop 12 3 0 0"}, Chars("ab"), restore})},
        {Body({0x10, 0xF8, 0xE7, 0x01}, "ab"), Seq({{"prop 12 2 0 0"}, Chars("ab"), restore})},
        {Body({0x10, 0xF8, 0xE7, 0x02}, "ab"), Seq({Chars("ab"), restore})},
    };
    for (const auto& [body, calls] : cases) EXPECT_EQ(LineReports(body), calls);
}

// Margins 5 and 70, tab stops at columns 10, 20 and 30; the last is an
// indent marker, so the ruler has an indent tab.
Bytes IndentRulerString() { return B("\xF4\x05-L\xF4\x04-T\xF4\x09-T\xF4\x09-I\xF4\x27-R"); }

DocumentBuilder IndentRuler() {
    DocumentBuilder doc;
    doc.Ruler(IndentRulerString());
    return doc;
}

TEST(TextBody, IndentMarkReportsIndentsFromTheTabsPassed) {
    ExpectLines(
        {
            {"after two tabs", B("\x10\x09\x09# xy"),
             Seq({{"special 1", "special 1", "prop 13 2880 720 -3744"}, Chars("xy")})},
            {"after one tab", B("\x10\x09# xy"),
             Seq({{"special 1", "prop 13 1440 720 -2304"}, Chars("xy")})},
            {"byte after it is not a space", B("\x10\x09#xy"),
             Seq({{"special 1", "prop 13 1440 720 -2304"}, Chars("xy")})},
            {"tabs of a repeat count", B("\x10\xF4\x02\x09#xy"),
             Seq({{"special 1", "special 1", "prop 13 2880 720 -3744"}, Chars("xy")})},
            {"at the start of the line", B("\x10# xy"), Chars("xy")},
            {"repeated is a character", B("\x10\x09\xF4\x03#ab"),
             Seq({{"special 1"}, Chars("###ab")})},
            {"spaces code is silent", Body({0x10, 0xF5, 0x03}, "ab"), Chars("ab")},
        },
        IndentRuler());
}

TEST(TextBody, IndentMarkReadsRowsBeyondTheTabCountAsTheyStand) {
    // The second ruler has one stop; row 1 still holds the first ruler's 20.
    DocumentBuilder setup = IndentRuler();
    setup.Ruler(B("\xF4\x02-I\xF4\x27-R"));
    EXPECT_EQ(LineReports(B("\x10\x09# ab"), setup),
              Seq({{"special 1", "prop 13 288 4752 -2304"}, Chars("ab"), kParagraphThenEnd}));
}

TEST(TextBody, IndentMarkBeyondTheTabTableReadsColumnZero) {
    // 60 stops at columns 0 to 59, the last an indent marker; right margin 70.
    Bytes ruler(59, 'T');
    ruler.push_back('I');
    for (uint8_t b : B("\xF4\x0A-R")) ruler.push_back(b);
    DocumentBuilder setup;
    setup.Ruler(ruler);
    const std::pair<int, std::string> cases[] = {
        {59, "prop 13 8352 720 -8640"},
        {60, "prop 13 8496 720 -144"},
        {61, "prop 13 0 720 -144"},
        {200, "prop 13 0 720 -144"},
    };
    for (const auto& [tabs, indents] : cases) {
        const Bytes body{0x10, 0xF4, static_cast<uint8_t>(tabs), 0x09, '#', 'a', 'b'};
        EXPECT_EQ(LineReports(body, setup),
                  Seq({Repeated("special 1", tabs), {indents}, Chars("ab"), kParagraphThenEnd}))
            << tabs << " tabs";
    }
}

TEST(TextBody, IndentMarkSilencesSpacesAndTheShortLineTestUntilTheNextBreak) {
    // Line 1 is short but holds an indent mark: no break. The plain ruler
    // after it has no indent tab, yet the mark still silences the spaces.
    const Bytes plainRulerString = B("L\xF4\x45-R");
    const Bytes spaces = Body({0x10, 0xF5, 0x03}, "ab");
    const Calls withMark = ReportsAfter(IndentRuler(), [&](DocumentBuilder& d) {
        d.Text(B("\x10#cd"))
            .Ruler(plainRulerString)
            .Text(spaces, kTextF1Paragraph)
            .Text(spaces, kTextF1Paragraph);
    });
    const Calls rulerReports = Seq({ParagraphFormat(0, 10800 - 70 * 144, 0, 1)});
    EXPECT_EQ(withMark, Seq({Chars("cd"),
                             rulerReports,
                             Chars("ab"),
                             {"break 1 0"},
                             Chars("   ab"),
                             kParagraphThenEnd}));
}

TEST(TextBody, EmbeddedCommandsInALine) {
    ExpectLines({
        {"date", Body({0x10}, "a%datebc"), Seq({Chars("a"), {"special 9"}, Chars("bc")})},
        {"time ends the body", Body({0x10}, "a%time"), Seq({Chars("a"), {"special 10"}})},
        {"keyword vanishes", B("\x10%pausexy"), Chars("xy")},
        {"linkend leaves end", B("\x10%linkend"), Chars("end")},
        {"no keyword", B("\x10%da te"), Chars("%da te")},
        {"keyword cut off by the body end", B("\x10%dat"), Chars("%dat")},
    });
}

TEST(TextBody, AttributeBytesReportOffThenOn) {
    struct Case {
        uint8_t flags;
        Calls on, off;
    };
    const Case cases[] = {
        {0x04, {"prop 8 2 1 0"}, {"prop 8 2 0 0"}},
        {0x08, {"prop 8 3 1 0"}, {"prop 8 3 0 0"}},
        {0x40, {"prop 8 4 1 0"}, {"prop 8 4 0 0"}},
        {0x80, {"prop 8 11 1 0"}, {"prop 8 11 0 0"}},
        {0xC0, {"prop 8 10 1 0"}, {"prop 8 10 0 0", "prop 8 11 0 0"}},
        {0xCC,
         {"prop 8 2 1 0", "prop 8 3 1 0", "prop 8 10 1 0"},
         {"prop 8 2 0 0", "prop 8 3 0 0", "prop 8 10 0 0", "prop 8 11 0 0"}},
        {0x33, {}, {}},
    };
    for (const Case& c : cases) {
        const Calls calls = ReportsAfter({}, [&](DocumentBuilder& d) {
            d.Text({c.flags, 'a', 'b'}, kTextF1Paragraph).Paragraph("cd");
        });
        EXPECT_EQ(calls,
                  Seq({c.on, Chars("ab"), {"break 1 0"}, c.off, Chars("cd"), kParagraphThenEnd}))
            << int{c.flags};
    }
}

TEST(TextBody, SameAttributeByteIsSwitchedOffAndOnAgain) {
    const Calls calls = ReportsAfter({}, [](DocumentBuilder& d) {
        d.Text(B("\x04x "), kTextF1Paragraph).Text(B("\x04y\xF8\x04z "), kTextF1Paragraph);
    });
    EXPECT_EQ(calls, Seq({{"prop 8 2 1 0"},
                          Chars("x "),
                          {"break 1 0", "prop 8 2 0 0", "prop 8 2 1 0"},
                          Chars("y"),
                          {"prop 8 2 0 0", "prop 8 2 1 0"},
                          Chars("z "),
                          kParagraphThenEnd}));
}

TEST(TextBody, EveryReadBeginsWithTheAttributesInForce) {
    DocumentBuilder doc;
    doc.Text(Body({0xC4}, "ab"), kTextF1Paragraph).Paragraph("cd").End();
    TestSession s(doc.Build());
    s.rec.stopAtEveryBreak = true;
    s.Open();
    s.Section();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    s.rec.Clear();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    // 0xC4 as an attribute byte: bits 0x04, 0x40 and 0x80.
    EXPECT_EQ(s.rec.calls,
              Seq({ParagraphFormat(0, 10800, 0, 1),
                   {"prop 8 2 1 0", "prop 8 10 1 0"},
                   {"height 2 240 0 0", "prop 8 2 0 0", "prop 8 10 0 0", "prop 8 11 0 0"},
                   Chars("cd"),
                   {"break 1 0"}}));
}

TEST(TextBody, OperandsRunIntoTheNextHeader) {
    // The repeat takes 'q', the first byte after the body, as its character;
    // the next header is read from the byte after it.
    const Calls calls = ReportsAfter({}, [](DocumentBuilder& d) {
        d.Text(Body({0x10}, "a\xF4\x02"), kTextF1Paragraph).Raw({'q'}).Paragraph("Hi");
    });
    EXPECT_EQ(calls, Seq({Chars("aqq"), {"break 1 0"}, Chars("Hi"), kParagraphThenEnd}));

    const Calls escape = ReportsAfter({}, [](DocumentBuilder& d) {
        d.Text(B("\x10\x07\xF8\xE7"), kTextF1Paragraph).Raw({0x00}).Paragraph("Hi");
    });
    EXPECT_EQ(escape, Seq({{"special 6", "prop 12 3 0 0", "break 1 0", "prop 12 1 0 0"},
                           Chars("Hi"),
                           kParagraphThenEnd}));
}

TEST(TextBody, LongLineAcrossBufferRefills) {
    // 18 bytes a round over several 2 KB buffers, so that runs of characters,
    // codes and the keyword look-ahead meet refills at every offset.
    const std::pair<std::string, Calls> pieces[] = {
        {"abcdefg", Chars("abcdefg")}, {"%date", {"special 9"}}, {"\x09", {"special 1"}},
        {"%dxy", Chars("%dxy")},       {"-", Chars("-")},
    };
    std::string text = "\x10";
    Calls expected;
    for (size_t i = 0; text.size() < 9000; ++i) {
        const auto& [piece, calls] = pieces[i % std::size(pieces)];
        text += piece;
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    text += "zz";
    EXPECT_EQ(LineReports(B(text)), Seq({expected, Chars("zz"), kParagraphThenEnd}));
}

// A run of plain characters is tested sixteen bytes at a time, so every byte
// that is reported as itself is tried at each place of such a block: in the
// middle of a line, nothing around it is lost; just before the last byte, it
// decides whether that byte is reported (only after a plain character).
TEST(TextBody, EveryCharacterByteAtEveryPlaceOfARun) {
    constexpr uint8_t kCodes[] = {0x07, 0x09, 0xC4, 0xF4, 0xF5, 0xF8};
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<char>(value);
        if (std::find(std::begin(kCodes), std::end(kCodes), value) != std::end(kCodes)) continue;
        const bool plain =
            value >= 0x20 && value <= 0x7E && byte != '#' && byte != '%' && byte != '-';
        for (size_t place = 0; place < 40; ++place) {
            const std::string before(place, 'a');
            const std::string inside = before + byte + std::string(20, 'b') + "z";
            EXPECT_EQ(LineReports(B("\x10" + inside)), Seq({Chars(inside), kParagraphThenEnd}))
                << "byte " << value << " at " << place;
            const std::string last = before + byte + "z";
            EXPECT_EQ(LineReports(B("\x10" + last)),
                      Seq({Chars(plain ? last : last.substr(0, place + 1)), kParagraphThenEnd}))
                << "byte " << value << " before the last, at " << place;
        }
    }
}

// Byte 0, an end marker, then filler and "xyz" up to the given length.
Bytes LongBody(size_t length) {
    Bytes body{0x10, 0xFF, 0xFF, 0x00, 0x00};
    while (body.size() + 2 <= length - 3) {
        body.push_back(0xF8);  // a two-byte escape with no effect
        body.push_back(0xE8);
    }
    while (body.size() < length - 3) body.push_back(' ');
    for (uint8_t c : B("xyz")) body.push_back(c);
    return body;
}

TEST(TextBody, LengthsFrom32769EndTheBodyAfterItsFirstByte) {
    const Calls full = LineReports(LongBody(32768));
    const Calls head = {"char 255", "char 255", "char 0", "char 0"};
    ASSERT_GE(full.size(), head.size() + 5);
    EXPECT_EQ(Calls(full.begin(), full.begin() + 4), head);
    EXPECT_EQ(Calls(full.end() - 5, full.end()), Seq({Chars("xyz"), kParagraphThenEnd}));

    for (size_t length : {size_t{32769}, size_t{65534}}) {
        // The bytes after byte 0 are read as the next header: the end marker.
        EXPECT_EQ(LineReports(LongBody(length)), kParagraphThenEnd) << length;
    }
}

// A line whose record claims more than the file holds: what the file holds
// is reported, the bytes it lacks are no character, code or operand, and the
// text ends there, as at a header the end cuts.
TEST(TextBody, TheEndOfTheInputCutsTheLine) {
    struct CutCase {
        const char* name;
        uint16_t claim;
        Bytes held;  // all the file holds of the body
        Calls reports;
    };
    const std::vector<CutCase> cases = {
        {"a record claiming more than the file", 32767, Body({0x10}, "Cut"), Chars("Cut")},
        {"the attribute byte missing", 5, {}, {}},
        {"the last byte missing after a character", 3, Body({0x10}, "a"), Chars("a")},
        {"a repeat count at the end", 10, Body({0x10}, "ab\xF4"), Chars("ab")},
        {"a repeated character at the end", 10, Body({0x10}, "ab\xF4\x03"), Chars("ab")},
        {"a spaces count at the end", 10, Body({0x10}, "ab\xF5"), Chars("ab")},
        {"a sub-code at the end", 10, Body({0x10}, "ab\xF8"), Chars("ab")},
        {"a font row at the end", 10, Body({0x10}, "ab\xF8\xE6"), Chars("ab")},
        {"an alignment at the end", 10, Body({0x10}, "ab\xF8\xE7"), Chars("ab")},
        {"a toggle's operand at the end", 20, Body({0x10}, "Sales \xF8\xFD\x04"), Chars("Sales ")},
        {"a looked-at byte at the end", 10, Cat({Body({0x10}, "ab"), {0xF8, 0x00}}), Chars("ab")},
        {"a 0xFF the file holds", 10, Body({0x10}, "a\xFF"), {"char 97", "char 255"}},
        {"a percent at the end", 20, Body({0x10}, "100%"), Chars("100%")},
        {"a word cut after a percent", 20, Body({0x10}, "Date: %da"), Chars("Date: %da")},
        {"a keyword before the end", 20, Body({0x10}, "%date"), {"special 9"}},
    };
    for (const CutCase& c : cases) {
        DocumentBuilder doc;
        doc.RecordWithLength(c.claim, c.held, kTextF1Paragraph, 0);
        EXPECT_EQ(ReportsOf(doc),
                  Seq({{"section 0 0 0"}, ReadPrologue(), c.reports, {"break 2 0"}}))
            << c.name;
    }
}

}  // namespace

// A host read that fails inside a body gives one 0xFF; the next read asks
// the host again, and when it serves, the body goes on with its bytes, none
// skipped. Tried with each read failing in turn.
// A host knows the end of its input from its last read, and a character
// reported after a read that gave nothing is taken for one the file lacks:
// so each character the file holds comes after a read that gave bytes, also
// when the word after a '%' ran into the end.
TEST(TextBody, EveryCharacterTheFileHoldsFollowsAReadThatGaveBytes) {
    for (std::string_view held : {"100%", "Date: %da", "%d", "ab%"}) {
        DocumentBuilder doc;
        doc.RecordWithLength(200, Body({0x10}, held), kTextF1Paragraph, 0);
        TestSession s(doc.Build());
        s.io.alsoLogTo = &s.rec.calls;
        s.ReadAll();
        std::string lastRead, text;
        for (const std::string& call : s.rec.calls) {
            if (call.rfind("read ", 0) == 0) lastRead = call;
            if (call.rfind("char ", 0) != 0) continue;
            text += static_cast<char>(std::stoi(call.substr(5)));
            EXPECT_NE(lastRead.substr(lastRead.size() - 5), " -> 0") << held << ": " << call;
        }
        EXPECT_EQ(text, held);
    }
}

// A host read that fails inside a body cuts the text there, as the end of
// the input does: everything before it as in a sound read, then the end.
// Tried with each read failing in turn.
TEST(TextBody, AFailedReadInsideABodyEndsTheText) {
    Bytes body{0x10};
    for (int i = 0; body.size() < 5000; ++i) body.push_back(static_cast<uint8_t>('a' + i % 26));
    DocumentBuilder doc;
    doc.Text(body, kTextF1Paragraph);
    const Bytes document = doc.End().Build();

    TestSession reference(document);
    reference.io.logCalls = false;
    const Calls expected = reference.ReadAll();
    int inside = 0;
    for (int64_t fail = 0; fail < static_cast<int64_t>(reference.io.reads); ++fail) {
        TestSession s(document);
        s.io.logCalls = false;
        s.io.failReadNumber = fail;
        const Calls calls = s.ReadAll();
        SCOPED_TRACE("read " + std::to_string(fail) + " failing");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "break 2 0");
        const auto held = static_cast<std::ptrdiff_t>(calls.size()) - 1;
        ASSERT_LT(held, static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_TRUE(std::equal(calls.begin(), calls.end() - 1, expected.begin()));
        if (std::count(calls.begin(), calls.end(), "char 97") != 0 && held < 4000) ++inside;
    }
    EXPECT_GE(inside, 1);
}
