// The calls the reader makes to the host's output routines: which slots,
// with which user values, and how the break routine's answer is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "instance/proc_block.h"
#include "test_session.h"

namespace {

using Calls = std::vector<std::string>;

// Reads small documents through a session whose recorder turns each routine call into a line of
// text, then compares the ordered lines. The tests vary which routines are registered and what the
// break routine answers. Routines are registered before the reading starts, then the order is
// open, section and read, with another read after each stop. Each line starts with its kind, which
// lets tests filter or count calls by prefix.
DocumentBuilder TwoParagraphs() {
    DocumentBuilder doc;
    doc.Paragraph("ab").Paragraph("cd").End();
    return doc;
}

TEST(OutputRoutines, OnlyTheLow16BitsOfTheBreakAnswerCount) {
    // The low halves decide: 0x10001 and -65535 (0xFFFF0001) both end in 0x0001 and stop, while
    // 0x10000 ends in 0 and -1 in 0xFFFF.
    const std::pair<int32_t, bool> answers[] = {
        {1, true},        {0x10001, true}, {-65535, true}, {0, false},
        {0x10000, false}, {2, false},      {-1, false},
    };
    for (auto [answer, stops] : answers) {
        TestSession s(TwoParagraphs().Build());
        s.Open();
        s.Section();
        // Drops the section call, so the lists below hold only what the read reports.
        s.rec.Clear();
        // Only the first break gets this answer; the later ones in the same read do not stop it.
        s.rec.breakAnswers = {answer};
        const int32_t result = s.Read();
        if (stops) {
            EXPECT_EQ(result, EWP4_READ_STOPPED) << answer;
            EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), Chars("ab"), {"break 1 0"}})) << answer;
        } else {
            EXPECT_EQ(result, EWP4_READ_END) << answer;
            EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(),
                                        Chars("ab"),
                                        {"break 1 0"},
                                        Chars("cd"),
                                        {"break 1 0", "break 2 0"}}))
                << answer;
        }
    }
}

// Reaches the recorder through the first user value, so it depends on the session having set that
// value. Its "stop?" prefix keeps its calls apart from the recorder's own break lines.
int32_t AlwaysStop(int32_t breakCode, int32_t, void* userValue1, void*) {
    static_cast<Recorder*>(userValue1)->calls.push_back("stop? " + std::to_string(breakCode));
    return 1;
}

TEST(OutputRoutines, EndOfTextBreakAnswerIsIgnored) {
    TestSession s(TwoParagraphs().Build());
    s.api.setSoRtn(EWP4_RTN_BREAK, reinterpret_cast<SoRoutine>(AlwaysStop), s.block);
    s.Open();
    s.Section();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    // The routine answers 1 here too, yet the result is the end and not a stop, so the answer to
    // break code 2 has no effect.
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    EXPECT_EQ(s.rec.calls, Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                Chars("ab"),
                                {"stop? 1"},
                                ReadPrologue(),
                                Chars("cd"),
                                {"stop? 1"},
                                ReadPrologue(),
                                {"stop? 2"}}));
}

TEST(OutputRoutines, NoBreakRoutineMeansGoOn) {
    // Removing the registration puts the no-op back in the slot; registering
    // the no-op itself is the same. Either way one read takes the whole text.
    for (bool registerNoOp : {false, true}) {
        TestSession s(TwoParagraphs().Build());
        s.api.setSoRtn(EWP4_RTN_BREAK, registerNoOp ? s.api.dummy : nullptr, s.block);
        s.Open();
        s.Section();
        s.rec.Clear();
        EXPECT_EQ(s.Read(), EWP4_READ_END);
        // With the breaks going to the no-op nothing marks the paragraph boundary, and "ab" and
        // "cd" run together as "abcd".
        EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), Chars("abcd")}));
    }
}

TEST(OutputRoutines, AnUnregisteredRoutineTakesAwayItsOwnCallsAndNoOthers) {
    // Attribute bytes, a toggle, a font change, an alignment override (and
    // its undoing at the line's end), a tab and a paragraph break: every
    // kind of call a line makes.
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Text({0x10, 'a',  0x09, 0xF8, 0x04, 'b',  0xF8, 0xFD, 0x04, 'O',
               0xF8, 0xE6, 0x01, 0xF8, 0xE7, 0x00, 0xF8, 0x10, 'c',  'd'},
              kTextF1Paragraph)
        .Paragraph("ef")
        .End();
    // The baseline: the same document with the recorder's full set of routines.
    const Calls all = TestSession(doc.Build()).ReadAll();
    const struct {
        int16_t id;
        std::string kind;
    } routines[] = {
        {EWP4_RTN_PROPERTY, "prop "}, {EWP4_RTN_FONT, "font "}, {EWP4_RTN_FONT_SIZE, "size "},
        {EWP4_RTN_BREAK, "break "},   {EWP4_RTN_CHAR, "char "}, {EWP4_RTN_SPECIAL, "special "},
    };
    for (const auto& routine : routines) {
        const std::string& kind = routine.kind;
        Calls others;
        // Searching backwards from position 0 can match only at the start, so this keeps each call
        // that does not begin with the kind.
        std::copy_if(all.begin(), all.end(), std::back_inserter(others),
                     [&kind](const std::string& call) { return call.rfind(kind, 0) != 0; });
        // Without a call of this kind in the baseline, the comparison below would pass and prove
        // nothing.
        ASSERT_NE(others.size(), all.size()) << kind << " is not in the document's calls";
        TestSession s(doc.Build());
        s.api.setSoRtn(routine.id, nullptr, s.block);
        EXPECT_EQ(s.ReadAll(), others) << kind;
    }
}

TEST(OutputRoutines, HostWithNoRoutinesReadsToTheEnd) {
    const Bytes bytes = TwoParagraphs().Build();
    MemoryHostIo io{Bytes(bytes)};
    InputStream* stream = nullptr;
    // The block goes to the open just as it was allocated, with no routine or user value set.
    ProcBlock* block = VwAllocProc();
    VwLocalUp(io.host(), &stream, block);
    FileIdRecord fileId{};
    EXPECT_EQ(VwStreamOpen(stream, 0, nullptr, &fileId, block), EWP4_OPEN_OK);
    VwStreamSection(stream, block);
    EXPECT_EQ(VwStreamRead(stream, block), EWP4_READ_END);
    HostIo* back = nullptr;
    // The stream is closed down while the block still exists; the block is freed last.
    VwLocalDown(stream, &back);
    VwFreeProc(block);
}

// A wrong second user value is only noted in the recorder, and the test checks the flag after the
// read.
void RecordAltTab(const TabStopRecord* stop, void* userValue1, void* userValue2) {
    auto& rec = *static_cast<Recorder*>(userValue1);
    if (userValue2 != rec.Tag()) rec.userValueMismatch = true;
    rec.calls.push_back("alt tab " + std::to_string(stop->tabPosition));
}

TEST(OutputRoutines, TabStopsGoToWhicheverOfIds4And121WasRegisteredLast) {
    DocumentBuilder doc;
    // Six dashes put the T at column 6, so the stop is reported at 6 * 144 = 864.
    doc.Ruler(B("\xF4\x06-T")).End();
    for (bool altLast : {true, false}) {
        TestSession s(doc.Build());
        if (altLast) {
            // The session has already registered ID 4, so this registration is the later one.
            s.api.setSoRtn(121, reinterpret_cast<SoRoutine>(RecordAltTab), s.block);
        } else {
            s.api.setSoRtn(121, reinterpret_cast<SoRoutine>(RecordAltTab), s.block);
            s.rec.Attach(s.api, s.block);  // registers ID 4 again, last
        }
        const Calls calls = s.ReadAll();
        int alt = 0, plain = 0;
        for (const std::string& c : calls) {
            if (c == "alt tab 864") ++alt;
            if (c == "tab 1 0 0 864") ++plain;
        }
        // Both counts are checked, so a stop reported to both routines, or to neither, fails.
        EXPECT_EQ(alt, altLast ? 1 : 0);
        EXPECT_EQ(plain, altLast ? 0 : 1);
        EXPECT_FALSE(s.rec.userValueMismatch);
    }
}

// A namespace-level counter, because OtherRoutine takes no arguments through which it could reach
// a recorder.
int otherRoutineCalls = 0;
void OtherRoutine() { ++otherRoutineCalls; }

TEST(OutputRoutines, EveryRoutineGetsTheUserValuesAndNoOtherIdIsCalled) {
    // Nine IDs, matching the nine kinds of call looked for at the end of the test.
    const int used[] = {1, 2, 3, 4, 5, 18, 31, 33, 141};
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Ruler(B("\xF4\x06-T"))
        .LineSpacing("2")
        .Text({0x10, 'a', 0x09, 0xF8, 0xE6, 0x01, 0xF8, 0x04, 'b', 'c'}, kTextF1Paragraph)
        .End();
    TestSession s(doc.Build());
    // Gives each other ID up to 148 the counting routine, so a call through a wrong slot raises
    // the count.
    for (int16_t id = 1; id <= 148; ++id)
        if (std::find(std::begin(used), std::end(used), id) == std::end(used))
            s.api.setSoRtn(id, OtherRoutine, s.block);
    s.rec.Attach(s.api, s.block);  // ID 121 above also took the ID 4 slot
    // Cleared just before the read, so that only calls made while reading count.
    otherRoutineCalls = 0;
    const Calls calls = s.ReadAll();
    EXPECT_EQ(otherRoutineCalls, 0);
    EXPECT_FALSE(s.rec.userValueMismatch);
    // Shows that the document does reach all nine routines; otherwise a count of zero could just
    // mean that little was called.
    for (const char* kind :
         {"char ", "special ", "size ", "tab ", "break ", "section ", "font ", "height ", "prop "})
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.rfind(kind, 0) == 0;
        })) << kind;
}

}  // namespace
