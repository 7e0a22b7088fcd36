// Host input the module must survive: option 112 answers, saved reading
// points that the host hands back changed, and positions at 2^31 and up.
// Run under the sanitizers and valgrind, a read outside the module's
// records fails these tests even where the reports look right.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fault_heap.h"
#include "module/proc_block.h"
#include "session.h"
#include "stream/input_stream.h"
#include "test_host_functions.h"
#include "work_bound.h"

namespace {

using Calls = std::vector<std::string>;

Bytes Letter() {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}})
        .Ruler("L----T----T----R")
        .Paragraph("Dear reader,")
        .Text(B("\x10"
                "a\xF8\xE6\x01"
                "b\x09"
                "c"),
              kTextF1Paragraph)
        .Paragraph("the end")
        .End();
    return doc.Build();
}

// ---- Option 112 through VwLocalUp ---------------------------------------

TEST(Option112, BufferSizeEndToEnd) {
    struct Case {
        bool answers;
        uint32_t kilobytes;
        uint32_t bufferSize;
    } cases[] = {
        {true, 0, 2048},                                 // no buffer at all: the default instead
        {true, 0x400000, 2048},                          // x 1024 wraps to exactly 0 in 32 bits
        {false, 7, 2048},                                // the host cannot answer
        {true, 1, 1024},        {true, 0x400001, 1024},  // wraps to 1 KB, which works
        {true, 3, 3072},
    };
    ResetTestHost();
    Calls reference;
    {
        Session s(Letter());
        reference = s.ReadAll();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kilobytes) + (c.answers ? "" : " (no answer)"));
        ResetTestHost();
        TestHost().optionAnswers = c.answers;
        TestHost().bufferKb = c.kilobytes;
        Session s(Letter());
        ASSERT_NE(s.stream, nullptr);
        EXPECT_EQ(TestHost().optionCalls, 1u);
        EXPECT_EQ(s.stream->bufferSize, c.bufferSize);
        EXPECT_EQ(s.ReadAll(), reference);
        ASSERT_FALSE(s.io.log.empty());
        bool askedForBuffer = false;
        for (const std::string& line : s.io.log)
            if (line.rfind("read " + std::to_string(c.bufferSize) + " -> ", 0) == 0)
                askedForBuffer = true;
        EXPECT_TRUE(askedForBuffer) << "no host read of " << c.bufferSize << " bytes";
    }
    ResetTestHost();
}

// ---- Saved reading points handed back changed -----------------------------

struct SaveField {
    const char* name;
    size_t offset;
    Bytes value;
};

const SaveField kSaveFields[] = {
    {"position 1", 0, {1, 0, 0, 0}},
    {"position at the file end", 0, {0xFF, 0, 0, 0}},  // patched below to the real size
    {"position 2^31 - 1", 0, {0xFF, 0xFF, 0xFF, 0x7F}},
    {"position 2^31", 0, {0, 0, 0, 0x80}},
    {"position 2^32 - 1", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"alignment 255", 4, {0xFF}},
    {"fontIndex 65535", 6, {0xFF, 0xFF}},
    {"fontIndex 99", 6, {99, 0}},
    {"margins reversed and huge", 8, {0xFF, 0xFF, 0x01, 0x00}},
    {"attrFlags 255", 12, {0xFF}},
    {"hasIndentTab 255", 13, {0xFF}},
    {"rulerPos far", 16, {0xF0, 0xFF, 0xFF, 0xFF}},
    {"fontSize -1", 20, {0xFF, 0xFF}},
    {"pageBreakPending -1", 22, {0xFF, 0xFF}},
    {"toggleAttrOn 1000", 24, {0xE8, 0x03}},
    {"font rows all ones", 26, Bytes(400, 0xFF)},
    {"tabCount 61", 426, {61, 0}},
    {"tabCount 65535", 426, {0xFF, 0xFF}},
};

// Opens the letter, reads its first paragraph, saves the point, changes the
// block as given, restores it and reads to the end. Returns the reports of
// the reads after the restore.
Calls ReadFromChangedPoint(const SaveField& field, Session& s) {
    s.rec.breakAnswers = {1};
    EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
    s.Section();
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    s.api.streamTell(s.stream, s.block);
    uint8_t save[EWP4_SAVE_BLOCK_SIZE];
    s.api.getData(save, s.block);
    std::memcpy(save + field.offset, field.value.data(), field.value.size());
    if (std::string(field.name) == "position at the file end") {
        const auto end = static_cast<uint32_t>(s.io.data.size());
        std::memcpy(save, &end, sizeof end);
    }
    s.api.setData(save, s.block);
    s.api.streamSeek(s.stream, s.block);
    s.rec.Clear();
    int reads = 0;
    while (s.Read() != EWP4_READ_END) {
        if (++reads > 1000) {
            ADD_FAILURE() << "no end of text";
            break;
        }
    }
    return s.rec.calls;
}

int CountStartingWith(const Calls& calls, const std::string& prefix) {
    int count = 0;
    for (const std::string& call : calls) count += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

TEST(ChangedSaveBlock, EveryFieldStaysHarmless) {
    for (const SaveField& field : kSaveFields) {
        SCOPED_TRACE(field.name);
        Session s(Letter());
        const Calls calls = ReadFromChangedPoint(field, s);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "break 2 0");
        EXPECT_LE(calls.size(), MaxOutputCalls(s.io.data.size(), 2));
        EXPECT_LE(s.io.bytesServed, MaxBytesServed(s.io.data.size(), 2048, 2));
        // The module's own records are untouched by what the host handed in.
        EXPECT_EQ(s.block->reader.stream, s.stream);
        EXPECT_EQ(s.block->self, s.block);
        EXPECT_EQ(s.stream->self, s.stream);
    }
}

TEST(ChangedSaveBlock, TabCountAboveSixtyReportsAtMostSixtyRows) {
    for (const char* name : {"tabCount 61", "tabCount 65535"}) {
        SCOPED_TRACE(name);
        const SaveField* field = nullptr;
        for (const SaveField& f : kSaveFields)
            if (std::string(f.name) == name) field = &f;
        Session s(Letter());
        const Calls calls = ReadFromChangedPoint(*field, s);
        // The first read after the restore reports the claimed rows, held
        // to the table's 60: the letter's ruler filled two of them, the rest
        // are empty rows.
        const Calls firstFormat(calls.begin(), calls.begin() + 3 + 60 + 1);
        EXPECT_EQ(CountStartingWith(firstFormat, "tab "), 60);
        EXPECT_EQ(firstFormat[3], "tab 1 0 0 144");
        EXPECT_EQ(firstFormat[4], "tab 1 0 0 288");
        EXPECT_EQ(firstFormat[5], "tab 0 0 0 0");
        EXPECT_EQ(firstFormat.back(), "prop 23 0 0 0");
    }
}

TEST(ChangedSaveBlock, PositionsAtTwoToTheThirtyOneAndAboveAreUnsigned) {
    for (bool with64 : {true, false}) {
        for (uint32_t position : {0x80000000u, 0xFFFFFFF0u}) {
            SCOPED_TRACE(std::to_string(position) + (with64 ? " 64-bit" : " 32-bit"));
            Session s(Letter(), LinkedApi(), with64);
            ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
            s.Section();
            uint8_t save[EWP4_SAVE_BLOCK_SIZE];
            s.api.getData(save, s.block);
            std::memcpy(save, &position, sizeof position);
            s.api.setData(save, s.block);
            s.io.ClearLog();
            s.api.streamSeek(s.stream, s.block);
            EXPECT_EQ(StreamGetPos(s.stream), position);
            s.rec.Clear();
            EXPECT_EQ(s.Read(), EWP4_READ_END);
            EXPECT_EQ(s.rec.calls, Seq({ReadPrologue(), {"break 2 0"}}));
            // Every offset the host saw is the position itself, never a
            // negative or truncated one.
            const std::string offset = std::to_string(position);
            for (const std::string& line : s.io.log) {
                if (line.rfind("seek", 0) == 0) {
                    EXPECT_EQ(line.substr(line.rfind(' ') + 1), offset) << line;
                }
            }
            EXPECT_EQ(s.io.log.front(), "seek 0 " + offset);
        }
    }
}

// Blocks of random bytes, and the real block with random bytes changed:
// whatever comes back, reading ends, within the bound.
TEST(ChangedSaveBlock, RandomBlocks) {
    std::mt19937 random(20261222);
    const Bytes letter = Letter();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Session s(letter);
        s.io.logCalls = false;
        s.rec.breakAnswers = {1};
        ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
        s.Section();
        s.Read();
        s.api.streamTell(s.stream, s.block);
        uint8_t save[EWP4_SAVE_BLOCK_SIZE];
        s.api.getData(save, s.block);
        if (round % 3 == 0) {
            for (uint8_t& byte : save) byte = static_cast<uint8_t>(random());
        } else {
            for (int i = 0; i < 8; ++i)
                save[random() % sizeof save] = static_cast<uint8_t>(random());
        }
        // Half of the rounds start inside the document.
        if (round % 2 == 0) {
            const uint32_t inside = random() % static_cast<uint32_t>(letter.size());
            std::memcpy(save, &inside, sizeof inside);
        }
        s.api.setData(save, s.block);
        s.api.streamSeek(s.stream, s.block);
        s.rec.stopAtEveryBreak = round % 5 == 0;
        int reads = 0;
        while (s.Read() != EWP4_READ_END && ++reads < 1000) {
        }
        EXPECT_LT(reads, 1000) << "no end of text";
        EXPECT_LE(s.rec.calls.size(), MaxOutputCalls(letter.size(), 2));
        EXPECT_LE(s.io.bytesServed, MaxBytesServed(letter.size(), 2048, 2));
    }
}

}  // namespace
