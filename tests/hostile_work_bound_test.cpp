// The work bound: whatever an n-byte document holds, a full read takes a
// linear number of bytes from the host and makes a linear number of output
// calls (tests/support/work_bound.h has the function and why it holds).
#include <gtest/gtest.h>

#include <string>

#include "test_host_functions.h"
#include "test_session.h"
#include "work_bound.h"

namespace {

// Bytes of a string literal, NULs included (B() stops at the first NUL).
template <size_t N>
Bytes Lit(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

using Calls = std::vector<std::string>;

struct Cost {
    uint64_t served = 0;
    uint64_t calls = 0;
    Calls reports;
};

Cost ReadWhole(const Bytes& document, uint32_t bufferKb, bool with64 = true,
               bool stopAtEveryBreak = false) {
    ResetTestHost();
    TestHost().bufferKb = bufferKb;
    TestSession s(document, LinkedApi(), with64);
    s.io.logCalls = false;
    s.rec.stopAtEveryBreak = stopAtEveryBreak;
    Cost cost;
    cost.reports = s.ReadAll(1 << 20);
    EXPECT_EQ(cost.reports.back(), "break 2 0") << "the text did not end";
    cost.served = s.io.bytesServed;
    cost.calls = cost.reports.size();
    ResetTestHost();
    return cost;
}

// Documents that once cost far more than their size, and ones that push
// the look-backs across buffer boundaries.
Bytes TinyRulersClaimingLongStrings(int count) {
    DocumentBuilder doc;
    for (int i = 0; i < count; ++i) doc.RecordWithLength(2, {0xFF, 0xFF}, kRulerF1, 0);
    return doc.Paragraph("end").End().Build();
}

Bytes TinyFormatRecordsWithFarSelectors(int count) {
    DocumentBuilder doc;
    for (int i = 0; i < count; ++i) doc.RecordWithLength(2, {0xFE, 0xFF}, kFormatF1, kFormatF2);
    return doc.Paragraph("end").End().Build();
}

// '%' with twelve bytes that match nothing, and escapes that give bytes
// back: every one is read again, some across the end of a buffered run.
Bytes LookAheadsEverywhere(int lines) {
    DocumentBuilder doc;
    Bytes body{0x10};
    for (int i = 0; i < 40; ++i) {
        const Bytes piece =
            Lit("%qqqqqqqqqqqq\xF8\xFD\x04X\xF8\x00"
                "A#");
        body.insert(body.end(), piece.begin(), piece.end());
    }
    for (int i = 0; i < lines; ++i) doc.Text(body, kTextF1Paragraph);
    return doc.End().Build();
}

// A ruler whose 'N' runs read past the string, and long ones that span
// several buffered runs.
Bytes LongRulers(int count) {
    DocumentBuilder doc;
    Bytes ruler;
    for (int i = 0; i < 900; ++i) {
        const Bytes run = Lit("\xF4\x02N-X\x01");
        ruler.insert(ruler.end(), run.begin(), run.end());
    }
    for (int i = 0; i < count; ++i) doc.Ruler(ruler).Line("x");
    return doc.End().Build();
}

// Many short paragraphs: every stop begins a read call with its prologue.
Bytes ManyBreaksAfterAFullTabRuler(int count) {
    DocumentBuilder doc;
    doc.Ruler(
        Lit("\xF4\x3CT"
            "R"));
    for (int i = 0; i < count; ++i) doc.Empty();
    return doc.End().Build();
}

// Two-byte spaces codes: the most output per byte a document can ask for.
Bytes SpacesCodes(int lines) {
    DocumentBuilder doc;
    Bytes body{0x10};
    for (int i = 0; i < 500; ++i) {
        body.push_back(0xF5);
        body.push_back(0xFF);
    }
    body.push_back('.');
    for (int i = 0; i < lines; ++i) doc.Text(body, kTextF1Paragraph);
    return doc.End().Build();
}

struct Hostile {
    const char* name;
    Bytes document;
};

std::vector<Hostile> HostileDocuments() {
    return {
        {"TinyRulersClaimingLongStrings", TinyRulersClaimingLongStrings(3000)},
        {"TinyFormatRecordsWithFarSelectors", TinyFormatRecordsWithFarSelectors(3000)},
        {"LookAheadsEverywhere", LookAheadsEverywhere(60)},
        {"LongRulers", LongRulers(8)},
        {"ManyBreaksAfterAFullTabRuler", ManyBreaksAfterAFullTabRuler(2000)},
        {"SpacesCodes", SpacesCodes(4)},
    };
}

TEST(WorkBound, HostileDocumentsStayWithinTheBound) {
    for (const Hostile& h : HostileDocuments()) {
        for (uint32_t kb : {1u, 2u, 64u}) {
            for (bool stop : {false, true}) {
                SCOPED_TRACE(std::string(h.name) + " buffer " + std::to_string(kb) + " KB" +
                             (stop ? " stopping at every break" : ""));
                const Cost cost = ReadWhole(h.document, kb, true, stop);
                const uint64_t n = h.document.size();
                EXPECT_LE(cost.served, MaxBytesServed(n, kb * 1024u));
                EXPECT_LE(cost.calls, MaxOutputCalls(n));
            }
        }
    }
}

// Before the ruler string was held to its record, each of these records
// had the host serve two buffers (4 KB for 6 bytes); now the document is
// served about twice, once for the section walk and once for the text.
TEST(WorkBound, TinyRecordsCostTheirSizeNotABufferEach) {
    for (const Hostile& h : {Hostile{"rulers", TinyRulersClaimingLongStrings(3000)},
                             Hostile{"formats", TinyFormatRecordsWithFarSelectors(3000)}}) {
        SCOPED_TRACE(h.name);
        const Cost cost = ReadWhole(h.document, 2);
        EXPECT_LE(cost.served, 3 * h.document.size() + 4 * 2048);
    }
}

// Re-reads across buffer boundaries must not change what is reported: the
// same document through every buffer size and both host paths.
TEST(WorkBound, ReportsDoNotDependOnTheBufferOrTheHostPath) {
    for (const Hostile& h : HostileDocuments()) {
        SCOPED_TRACE(h.name);
        const Calls reference = ReadWhole(h.document, 64).reports;
        for (uint32_t kb : {1u, 2u, 3u})
            for (bool with64 : {true, false})
                EXPECT_TRUE(ReadWhole(h.document, kb, with64).reports == reference)
                    << kb << " KB, " << (with64 ? "64" : "32") << "-bit host";
    }
}

// The end of the input costs nothing: a record claiming 32K past it, or a
// repeat count read there, reports only what the file holds.
TEST(WorkBound, RecordsCutShortByTheEndOfTheInput) {
    for (const Bytes& held : {Lit("\x10"
                                  "ab\xF4"),
                              Lit("\x10"
                                  "ab")}) {
        DocumentBuilder doc;
        doc.RecordWithLength(32767, held, 0, 0);
        const Bytes document = doc.Build();
        const Cost cost = ReadWhole(document, 2);
        EXPECT_TRUE(cost.reports ==
                    Seq({{"section 0 0 0"}, ReadPrologue(), Chars("ab"), {"break 2 0"}}));
        EXPECT_LE(cost.calls, MaxOutputCalls(document.size()));
    }
}

// The two mends, on records whose claims run past their end.
TEST(WorkBound, RulerStringIsHeldToItsRecord) {
    DocumentBuilder doc;
    doc.RecordWithLength(4,
                         Lit("\xFF\xFF"
                             "TT"),
                         kRulerF1, 0)
        .Paragraph("xT")
        .End();
    TestSession s(doc.Build());
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                {"prop 13 0 10800 0", "prop 12 1 0 0", "prop 21 0 0 0",
                                 "tab 1 0 0 0", "tab 1 0 0 144", "prop 23 0 0 0"},
                                Chars("xT"),
                                {"break 1 0", "break 2 0"}}));
}

TEST(WorkBound, FormatSelectorsBeyondTheRecordSelectNothing) {
    DocumentBuilder doc;
    // The selectors would lie at body offset 8: bytes 8 and 12 of the next
    // record's body, which would have asked for a page break.
    doc.RecordWithLength(3,
                         Lit("\x05\x00"
                             "p"),
                         kFormatF1, kFormatF2)
        .Text(Lit("\x10\x08\x0C"
                  "ab"))
        .End();
    TestSession s(doc.Build());
    EXPECT_EQ(s.ReadAll(), Seq({{"section 0 0 0"},
                                ReadPrologue(),
                                {"char 8", "char 12", "char 97", "char 98", "break 2 0"}}));
}

}  // namespace
