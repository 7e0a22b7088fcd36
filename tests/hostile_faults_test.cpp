// Faults of the host: each heap allocation, each host read and each host
// seek failing in turn over a whole document. The module answers with null
// results and end of input, always ends the text, and leaks nothing.
#include <gtest/gtest.h>

#include <string>

#include "fault_heap.h"
#include "instance/proc_block.h"
#include "instance/routine_table.h"
#include "test_host_functions.h"
#include "test_session.h"
#include "work_bound.h"

namespace {

using Calls = std::vector<std::string>;

// Several buffers long, with fonts, rulers, format records and look-aheads.
Bytes LongLetter() {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}}).Ruler("L----T----T----N----R");
    for (int i = 0; i < 60; ++i) {
        doc.Paragraph("Paragraph " + std::to_string(i) + " of the letter, with some words.")
            .Text(B("\x10"
                    "a\xF8\xE6\x01"
                    "b\x09%date %nokeyword \xF8\xFD\x04X"
                    "c "),
                  kTextF1Paragraph)
            .Line("runs on", 0, kTextF2RunsOn)
            .LineSpacing("1.5")
            .Empty();
        // Longer than a buffer: stepping over it seeks the host.
        if (i % 10 == 0) doc.Record(Bytes(1500, 'z'), 0x01, 0);
    }
    return doc.End().Build();
}

struct Outcome {
    Calls calls;
    uint64_t served = 0;
    uint64_t reads = 0, seeks = 0;
};

// The whole calling order on one host; checks the heap is clean after it.
Outcome ReadThrough(const Bytes& document, bool with64, int64_t failRead, int64_t failSeek,
                    bool stopAtEveryBreak) {
    ResetTestHeap();
    Outcome outcome;
    {
        TestSession s(document, LinkedApi(), with64);
        s.io.logCalls = false;
        s.io.failReadNumber = failRead;
        s.io.failSeekNumber = failSeek;
        s.rec.stopAtEveryBreak = stopAtEveryBreak;
        outcome.calls = s.ReadAll(100000);
        outcome.served = s.io.bytesServed;
        outcome.reads = s.io.reads;
        outcome.seeks = s.io.seeks;
    }
    EXPECT_EQ(TestHeap().outstanding, 0);
    return outcome;
}

class HostFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestHost();
        TestHost().bufferKb = 1;
    }
    void TearDown() override {
        ResetTestHost();
        ResetTestHeap();
    }
};

TEST_F(HostFaults, EachReadFailingInTurnEndsTheTextWithinTheBound) {
    const Bytes document = LongLetter();
    for (bool with64 : {true, false}) {
        for (bool stop : {false, true}) {
            const Outcome reference = ReadThrough(document, with64, -1, -1, stop);
            ASSERT_GT(reference.reads, 5u);
            for (int64_t i = 0; i <= static_cast<int64_t>(reference.reads); ++i) {
                SCOPED_TRACE("read " + std::to_string(i) + (with64 ? " 64-bit" : " 32-bit") +
                             (stop ? " stopping" : ""));
                const Outcome o = ReadThrough(document, with64, i, -1, stop);
                if (i == static_cast<int64_t>(reference.reads)) {
                    EXPECT_EQ(o.calls, reference.calls);  // no read failed
                    continue;
                }
                ASSERT_FALSE(o.calls.empty());
                EXPECT_TRUE(o.calls.back() == "break 2 0" || o.calls.back() == "refused");
                EXPECT_LE(o.served, MaxBytesServed(document.size(), 1024, 1, 1));
                EXPECT_LE(o.calls.size(), MaxOutputCalls(document.size(), 1, 1));
            }
        }
    }
}

// A failed seek while positioning is not seen there: the next fill finds
// the host elsewhere and seeks again. One failure therefore changes nothing.
TEST_F(HostFaults, EachSeekFailingInTurnChangesNothing) {
    const Bytes document = LongLetter();
    for (bool with64 : {true, false}) {
        const Outcome reference = ReadThrough(document, with64, -1, -1, false);
        ASSERT_GT(reference.seeks, 5u);
        for (int64_t i = 0; i < static_cast<int64_t>(reference.seeks); ++i) {
            SCOPED_TRACE("seek " + std::to_string(i) + (with64 ? " 64-bit" : " 32-bit"));
            const Outcome o = ReadThrough(document, with64, -1, i, false);
            EXPECT_EQ(o.calls, reference.calls);
            EXPECT_LE(o.served, MaxBytesServed(document.size(), 1024, 1, 1));
        }
    }
}

TEST_F(HostFaults, HostThatNeverReadsGivesAnotherFormat) {
    ResetTestHeap();
    {
        TestSession s(LongLetter());
        s.io.failAllReads = true;
        EXPECT_EQ(s.ReadAll(), Calls{"refused"});
        EXPECT_EQ(s.io.bytesServed, 0u);
    }
    EXPECT_EQ(TestHeap().outstanding, 0);
}

// The host's reads stop working in the middle of the text: the text ends
// there, with the end break.
TEST_F(HostFaults, ReadsFailingFromTheMiddleOnEndTheText) {
    const Bytes document = LongLetter();
    TestSession s(document);
    s.io.logCalls = false;
    ASSERT_EQ(s.Open(), EWP4_OPEN_OK);
    s.Section();
    s.rec.breakAnswers = {0, 0, 0, 1};
    ASSERT_EQ(s.Read(), EWP4_READ_STOPPED);
    const size_t before = s.rec.calls.size();
    s.io.failAllReads = true;
    int reads = 0;
    while (s.Read() != EWP4_READ_END) ASSERT_LT(++reads, 10);
    EXPECT_EQ(s.rec.calls.back(), "break 2 0");
    EXPECT_LT(s.rec.calls.size(), before + MaxOutputCalls(1024));
}

// Each allocation of the calling order failing in turn: the block, the
// stream record, the stream buffer.
TEST(HeapFaults, EachAllocationFailingInTurn) {
    ResetTestHost();
    const Bytes document = LongLetter();
    Calls reference;
    {
        TestSession s(document);
        reference = s.ReadAll();
    }
    const ModuleApi api = LinkedApi();
    int64_t failing = 0;
    for (;; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing));
        ResetTestHeap();
        TestHeap().failAfter = failing;
        MemoryHostIo io(document);
        ProcBlock* block = api.allocProc();
        if (block == nullptr) {
            EXPECT_EQ(failing, 0);
            EXPECT_EQ(TestHeap().outstanding, 0);
            continue;
        }
        auto* sentinel = reinterpret_cast<InputStream*>(&io);
        InputStream* stream = sentinel;
        api.localUp(io.host(), &stream, block);
        // The routine table is reset whether or not the stream was made.
        EXPECT_EQ(RoutineSlot(block, EWP4_RTN_BREAK), &SODummy);
        EXPECT_NE(stream, sentinel);
        if (stream == nullptr) {
            EXPECT_LE(failing, 2);
            EXPECT_EQ(io.reads + io.seeks, 0u);
            api.freeProc(block);
            EXPECT_EQ(TestHeap().outstanding, 0);
            continue;
        }
        Recorder rec;
        rec.Attach(api, block);
        FileIdRecord fileId{};
        ASSERT_EQ(api.streamOpen(stream, 0, nullptr, &fileId, block), EWP4_OPEN_OK);
        api.streamSection(stream, block);
        while (api.streamRead(stream, block) != EWP4_READ_END) {
        }
        EXPECT_EQ(rec.calls, reference);
        HostIo* back = nullptr;
        api.localDown(stream, &back);
        EXPECT_EQ(back, io.host());
        api.freeProc(block);
        EXPECT_EQ(TestHeap().outstanding, 0);
        break;
    }
    EXPECT_EQ(failing, 3) << "the calling order should make exactly three allocations";
    ResetTestHeap();
}

}  // namespace
