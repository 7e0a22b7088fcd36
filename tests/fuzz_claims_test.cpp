// The fuzzer's mutator cuts record claims that reach far past the end of an
// input; what it leaves alone matters as much as what it cuts.
#include <gtest/gtest.h>

#include <string>

#include "document_builder.h"
#include "overlong_claims.h"

namespace {

Bytes Cut(Bytes document) {
    CutOverlongClaims(document.data(), document.size());
    return document;
}

// The length word of the record whose header starts at `offset`.
uint16_t LengthAt(const Bytes& document, size_t offset) {
    return static_cast<uint16_t>(document[offset] | document[offset + 1] << 8);
}

constexpr size_t kFirst = DocumentBuilder::kHeaderSize;

TEST(OverlongClaims, WellFormedDocumentsAreLeftAlone) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Ruler("L----T----N----R")
        .Paragraph("Dear reader,")
        .LineSpacing("2")
        .PageBreak()
        .Empty()
        .Line("a line that runs on", 0, kTextF2RunsOn)
        .End();
    EXPECT_EQ(Cut(doc.Build()), doc.Build());
}

TEST(OverlongClaims, ClaimsAreCutToTheEndPlusTheirRemainder) {
    struct Case {
        std::string what;
        uint16_t claim;
        uint8_t f1, f2;
        size_t bodyBytes;
        uint16_t expected;
    };
    const Case cases[] = {
        {"text far past the end", 1000, 0, 0, 10, 10 + 1000 % kClaimSlack},
        {"text just within the slack", 10 + kClaimSlack, 0, 0, 10, 10 + kClaimSlack},
        {"text just beyond the slack", 11 + kClaimSlack, 0, 0, 10, 10 + 11 % kClaimSlack},
        {"text above 0x8000 ends after a byte", 0x8001, 0, 0, 10, 0x8001},
        {"text at 0x8000 reads 32767 bytes", 0x8000, 0, 0, 10, 10 + 0x8000 % kClaimSlack},
        {"a ruler above 0x8000 is cut", 0x9000, kRulerF1, 0, 10, 10 + 0x9000 % kClaimSlack},
        {"never cut to an empty record", 64, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBuilder doc;
        doc.RecordWithLength(c.claim, Bytes(c.bodyBytes, 'a'), c.f1, c.f2);
        EXPECT_EQ(LengthAt(Cut(doc.Build()), kFirst), c.expected);
    }
}

TEST(OverlongClaims, TheWalkFollowsTheRecordsAndStopsAtTheEndMarker) {
    DocumentBuilder doc;
    doc.Paragraph("first").RecordWithLength(5000, B("short"), 0, 0);
    const size_t second = kFirst + 4 + 6;  // the first body: attribute byte and "first"
    const Bytes cut = Cut(doc.Build());
    EXPECT_EQ(LengthAt(cut, kFirst), 6);
    EXPECT_EQ(LengthAt(cut, second), 5 + 5000 % kClaimSlack);

    // A text body above 0x8000 ends after its first byte, and so does the walk.
    DocumentBuilder oneByte;
    oneByte.RecordWithLength(0x8001, B("\x10"), 0, 0).RecordWithLength(5000, B("short"), 0, 0);
    EXPECT_EQ(LengthAt(Cut(oneByte.Build()), kFirst + 5), 5 + 5000 % kClaimSlack);

    // After the end marker nothing is a record, whatever it claims.
    DocumentBuilder ended;
    ended.Paragraph("first").End().RecordWithLength(5000, B("short"), 0, 0);
    EXPECT_EQ(Cut(ended.Build()), ended.Build());
}

TEST(OverlongClaims, InputsWithoutRecordsAreLeftAlone) {
    DocumentBuilder negativeStart;
    negativeStart.Header(0x9000).RecordWithLength(5000, B("short"), 0, 0);
    DocumentBuilder startBeyondTheEnd;
    startBeyondTheEnd.Header(400).RecordWithLength(5000, B("short"), 0, 0);
    for (const Bytes& document : {negativeStart.Build(), startBeyondTheEnd.Build(), B("EWP\x10")})
        EXPECT_EQ(Cut(document), document);
}

}  // namespace
