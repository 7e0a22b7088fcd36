// Host input the module must survive: option 112 answers, saved reading
// points that the host hands back changed, and positions at 2^31 and up.
// Run under the sanitizers and valgrind, a read outside the module's
// records fails these tests even where the reports look right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "fault_heap.h"
#include "instance/proc_block.h"
#include "reader/record_header.h"
#include "stream/input_stream.h"
#include "test_host_functions.h"
#include "test_session.h"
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
        {true, 0, 2048},  // no buffer at all: the default instead
        {true, 0x400000, EWP4_OPTION_BUFFER_KB_MAX * 1024},  // capped (x 1024 would wrap to 0)
        {true, 4000000, EWP4_OPTION_BUFFER_KB_MAX * 1024},   // capped, not 3.9 GB
        {false, 7, 2048},                                    // the host cannot answer
        {true, 1, 1024},
        {true, 3, 3072},
    };
    ResetTestHost();
    Calls reference;
    {
        TestSession s(Letter());
        reference = s.ReadAll();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kilobytes) + (c.answers ? "" : " (no answer)"));
        ResetTestHost();
        TestHost().optionAnswers = c.answers;
        TestHost().bufferKb = c.kilobytes;
        TestSession s(Letter());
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
Calls ReadFromChangedPoint(const SaveField& field, TestSession& s) {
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
        TestSession s(Letter());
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
        TestSession s(Letter());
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
            TestSession s(Letter(), LinkedApi(), with64);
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
        TestSession s(letter);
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

// ---- A host that serves data at every offset ------------------------------

// Beyond 4 GB, as no document of 32-bit offsets can be: every 64 KB from
// offset 16 a skipped record of 65532 bytes, zeros elsewhere. Its last
// record ends past 2^32, where body + length wraps to the first one.
struct EndlessHost {
    HostIo io{};  // first, so the module's HostIo* is this record
    uint64_t position = 0;
    uint64_t reads = 0;
    uint64_t failAfterReads = 0;  // a safety valve, so a regression cannot hang
    uint8_t fill = 0;
    bool records = true;

    static constexpr uint64_t kRecordSize = 65536;

    EndlessHost() {
        io.read = [](HostIo* h, void* destination, uint32_t count, uint32_t* bytesRead) {
            auto& self = *reinterpret_cast<EndlessHost*>(h);
            if (++self.reads > self.failAfterReads) return int32_t{1};
            auto* out = static_cast<uint8_t*>(destination);
            std::memset(out, self.fill, count);
            if (self.records) {
                const uint64_t end = self.position + count;
                if (self.position < 16 && end > 3) out[3 - self.position] = 0x10;  // text start
                uint64_t record =
                    self.position <= 16
                        ? 16
                        : 16 + (self.position - 16 + kRecordSize - 1) / kRecordSize * kRecordSize;
                // A header cut by the start of this read: the bytes of it that fall here.
                const uint8_t header[4] = {0xFC, 0xFF, 0x01, 0x00};
                if (record >= 16 + kRecordSize) record -= kRecordSize;
                for (; record < end; record += kRecordSize)
                    for (uint64_t i = 0; i < 4; ++i)
                        if (record + i >= self.position && record + i < end)
                            out[record + i - self.position] = header[i];
            }
            self.position += count;
            *bytesRead = count;
            return int32_t{0};
        };
        io.seek = [](HostIo* h, int32_t, uint32_t offset) {
            reinterpret_cast<EndlessHost*>(h)->position = offset;
            return int32_t{0};
        };
        io.tell = [](HostIo* h, uint32_t* offset) {
            *offset = static_cast<uint32_t>(reinterpret_cast<EndlessHost*>(h)->position);
            return int32_t{0};
        };
        io.getInfo = [](HostIo*, uint32_t, void*) { return int32_t{1}; };  // 32-bit only
    }
};

// Without an end at the last 32-bit offset, the walk over such a host would
// start again from the first record and never end.
TEST(EndlessHost, RecordsPastTheLastOffsetEndTheWalkAndTheText) {
    ResetTestHost();
    ResetTestHeap();
    EndlessHost host;
    host.failAfterReads = 3 * (uint64_t{1} << 32) / EndlessHost::kRecordSize;
    const ModuleApi api = LinkedApi();
    ProcBlock* block = api.allocProc();
    InputStream* stream = nullptr;
    api.localUp(&host.io, &stream, block);
    ASSERT_NE(stream, nullptr);
    Recorder rec;
    rec.Attach(api, block);
    FileIdRecord fileId{};
    ASSERT_EQ(api.streamOpen(stream, 0, nullptr, &fileId, block), EWP4_OPEN_OK);
    api.streamSection(stream, block);
    const uint64_t readsForTheWalk = host.reads;
    EXPECT_GE(readsForTheWalk, (uint64_t{1} << 32) / EndlessHost::kRecordSize);
    EXPECT_LT(readsForTheWalk, 2 * (uint64_t{1} << 32) / EndlessHost::kRecordSize);
    EXPECT_EQ(api.streamRead(stream, block), EWP4_READ_END);
    EXPECT_LT(host.reads, host.failAfterReads) << "the text ended only at the safety valve";
    EXPECT_EQ(rec.calls, Seq({{"section 0 0 0"}, ReadPrologue(), {"break 2 0"}}));
    HostIo* back = nullptr;
    api.localDown(stream, &back);
    api.freeProc(block);
    EXPECT_EQ(TestHeap().outstanding, 0);
}

TEST(EndlessHost, NoByteIsServedAtTheLastOffset) {
    ResetTestHost();
    ResetTestHeap();
    EndlessHost host;
    host.records = false;
    host.fill = 'a';
    host.failAfterReads = 100;
    InputStream* stream = StreamCreate(&host.io);
    ASSERT_NE(stream, nullptr);
    StreamSetPos(stream, 0xFFFFFFFDu);
    EXPECT_EQ(StreamGetByte(stream), 'a');
    EXPECT_EQ(StreamGetByte(stream), 'a');
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    EXPECT_EQ(StreamGetPos(stream), 0xFFFFFFFFu);
    // A record whose body would end past it is the end of the records.
    StreamSetPos(stream, 16);
    EXPECT_FALSE(SkipRecordBody(stream, 0xFFFFFF00u, 0x100));
    EXPECT_EQ(StreamGetPos(stream), 0xFFFFFFFFu);
    EXPECT_TRUE(SkipRecordBody(stream, 0xFFFFFF00u, 0xFF));
    StreamDestroy(stream);
    EXPECT_EQ(TestHeap().outstanding, 0);
}

}  // namespace
