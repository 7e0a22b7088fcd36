// The buffered stream: what it asks of the host, and what it delivers.
#include "stream/input_stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "document_builder.h"
#include "fault_heap.h"
#include "memory_host_io.h"
#include "test_host_functions.h"

namespace {

using Log = std::vector<std::string>;

// The count wraps at 256, so offset i holds i mod 256 and offset 1500 holds 220. Tests past offset
// 255 therefore cast the expected offset to uint8_t.
Bytes Counting(size_t size) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// Holds one host and at most one stream per test. TearDown destroys the stream while io still
// exists, because the stream keeps a pointer to the host object inside io.
class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestHost();
        ResetTestHeap();
    }
    // A test that destroys the stream itself must set the pointer back to null, or it would be
    // destroyed twice here.
    void TearDown() override {
        if (stream != nullptr) StreamDestroy(stream);
        EXPECT_EQ(TestHeap().outstanding, 0);
    }
    // The option is asked while the stream is created, so bufferKb has to be set before
    // StreamCreate. A second call in one test needs the earlier stream destroyed first, since both
    // io and stream are overwritten.
    void Make(Bytes bytes, uint32_t bufferKb = 1, bool with64 = true) {
        io = std::make_unique<MemoryHostIo>(std::move(bytes), with64);
        TestHost().bufferKb = bufferKb;
        stream = StreamCreate(io->host());
        ASSERT_NE(stream, nullptr);
    }

    std::unique_ptr<MemoryHostIo> io;
    InputStream* stream = nullptr;
};

TEST_F(Stream, CreationAsksOption112AndMakesNoHostCall) {
    Make(Counting(10), 8);
    EXPECT_EQ(TestHost().optionCalls, 1u);
    EXPECT_EQ(TestHost().sizeSeen, 16u);
    EXPECT_EQ(stream->bufferSize, 8u * 1024);
    EXPECT_EQ(stream->self, stream);
    EXPECT_EQ(stream->io, io->host());
    // An empty run: nothing is fetched until the first byte is asked for.
    EXPECT_EQ(stream->remaining, 0);
    EXPECT_EQ(stream->filled, 0u);
    EXPECT_TRUE(io->log.empty());
}

TEST_F(Stream, BufferSizeFromTheOption) {
    EXPECT_EQ(BufferSizeFromOption(1), 1024u);
    EXPECT_EQ(BufferSizeFromOption(64), 65536u);
    EXPECT_EQ(BufferSizeFromOption(0), 2048u);
    // Capped, also where kilobytes times 1024 would wrap in 32 bits.
    constexpr uint32_t kCap = EWP4_OPTION_BUFFER_KB_MAX * 1024u;
    EXPECT_EQ(BufferSizeFromOption(EWP4_OPTION_BUFFER_KB_MAX), kCap);
    EXPECT_EQ(BufferSizeFromOption(EWP4_OPTION_BUFFER_KB_MAX + 1), kCap);
    // 4000000 * 1024 still fits in 32 bits, so the cap has to apply to large values as such.
    // 0x400000 * 1024 is exactly 2^32 and would become 0.
    EXPECT_EQ(BufferSizeFromOption(4000000), kCap);
    EXPECT_EQ(BufferSizeFromOption(0x400000), kCap);
    EXPECT_EQ(BufferSizeFromOption(0xFFFFFFFF), kCap);
}

TEST_F(Stream, HostThatCannotAnswerGetsTwoKilobytes) {
    TestHost().optionAnswers = false;
    io = std::make_unique<MemoryHostIo>(Counting(4));
    stream = StreamCreate(io->host());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->bufferSize, 2048u);
}

TEST_F(Stream, FirstReadTellsAndSeeksOnlyWhenTheHostIsElsewhere) {
    Make(Counting(10));
    EXPECT_EQ(StreamGetByte(stream), 0);
    // The host already stands at 0, where the stream wants to read, so the fill makes no seek.
    EXPECT_EQ(io->log, (Log{"info 24", "tell64 -> 0", "read 1024 -> 10"}));

    io->position = 5;
    StreamSetPos(stream, 20);  // outside the run: host seek, run emptied
    io->position = 7;          // the host wandered off
    // Drops the seek that StreamSetPos made itself, so the log below holds just what the fill does
    // to bring the host back from 7 to 20.
    io->ClearLog();
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    EXPECT_EQ(io->log, (Log{"info 24", "tell64 -> 7", "seek64 0 20", "read 1024 -> 0"}));
}

TEST_F(Stream, ThirtyTwoBitPathWhenTheHostLacksSixtyFourBitOperations) {
    for (bool nullSlots : {true, false}) {
        Make(Counting(10), 1, /*with64=*/!nullSlots);
        // The 64-bit slots are filled in here, but a nonzero answer to the info call must lead to
        // the same 32-bit calls as null slots.
        if (!nullSlots) io->infoAnswer = 1;
        io->position = 3;
        EXPECT_EQ(StreamGetByte(stream), 0);
        EXPECT_EQ(io->log, (Log{"info 24", "tell -> 3", "seek 0 0", "read 1024 -> 10"}));
        StreamDestroy(stream);
        stream = nullptr;
    }
}

TEST_F(Stream, ReadsThroughRunsAndEndsWithEndOfInputForEver) {
    Make(Counting(2048 + 5));
    for (int i = 0; i < 2048 + 5; ++i) ASSERT_EQ(StreamGetByte(stream), static_cast<uint8_t>(i));
    // 1024 + 1024 + 5 bytes.
    EXPECT_EQ(io->reads, 3u);  // two full runs and the tail
    for (int i = 0; i < 3; ++i) EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    EXPECT_EQ(StreamGetPos(stream), 2048u + 5);
    EXPECT_EQ(io->reads, 6u);  // every read at the end asks the host again
}

TEST_F(Stream, FileOfExactlyOneBufferEndsWithAFillAtItsEnd) {
    Make(Counting(1024));
    for (int i = 0; i < 1024; ++i) StreamGetByte(stream);
    io->ClearLog();
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    EXPECT_EQ(io->log, (Log{"info 24", "tell64 -> 1024", "read 1024 -> 0"}));
    // The empty fill still moves the start of the run to the end of the file.
    EXPECT_EQ(stream->bufferPos, 1024);
}

// Low byte first. The results match low + 256 * high with a missing byte counted as -1: 0x7A -
// 0x100 gives 0xFF7A, and -1 - 0x100 gives 0xFEFF in 16 bits. A word read wholly past the end is
// thus not 0xFFFF.
TEST_F(Stream, WordReadsAndTheirEndOfInputValues) {
    Make(B("\x34\x12\x7A"));
    EXPECT_EQ(StreamGetWord(stream), 0x1234);
    EXPECT_EQ(StreamGetWord(stream), 0xFF7A);  // high byte missing
    EXPECT_EQ(StreamGetWord(stream), 0xFEFF);  // both missing
}

TEST_F(Stream, PositioningInsideTheRunMakesNoHostCall) {
    Make(Counting(100));
    StreamGetByte(stream);  // run [0, 100)
    io->ClearLog();

    StreamSetPos(stream, 0);
    // remaining counts from the position to the end of the run: 100 - 0 here, 100 - 99 = 1 below.
    EXPECT_EQ(stream->remaining, 100);
    EXPECT_EQ(StreamGetPos(stream), 0u);
    StreamSetPos(stream, 99);
    EXPECT_EQ(stream->remaining, 1);
    EXPECT_EQ(StreamGetPos(stream), 99u);
    EXPECT_EQ(StreamGetByte(stream), 99);
    StreamSetPos(stream, 42);
    EXPECT_EQ(StreamGetByte(stream), 42);
    EXPECT_TRUE(io->log.empty());

    StreamSetPos(stream, 100);  // the run's end is outside it
    EXPECT_EQ(io->log, (Log{"seek 0 100"}));
    EXPECT_EQ(StreamGetPos(stream), 100u);
    EXPECT_EQ(stream->filled, 0u);
}

TEST_F(Stream, PositioningUsesThe32BitSeekAlsoAbove2To31) {
    Make(Counting(10));
    StreamSetPos(stream, 0x80000010u);
    // As a signed number this offset would show as -2147483632.
    EXPECT_EQ(io->log, (Log{"seek 0 2147483664"}));
    EXPECT_EQ(StreamGetPos(stream), 0x80000010u);
    io->ClearLog();
    // The fill asks for the same unsigned offset on the 64-bit path.
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    EXPECT_EQ(io->log, (Log{"info 24", "tell64 -> 2147483664", "read 1024 -> 0"}));
}

TEST_F(Stream, UngetAfterAFillRereadsTheFirstByte) {
    Make(Counting(2000));
    StreamSetPos(stream, 1500);
    EXPECT_EQ(StreamGetByte(stream), static_cast<uint8_t>(1500));
    // The byte just read is the first of a fresh run, so stepping back must land on the run's
    // start and not before it.
    StreamUngetByte(stream);
    EXPECT_EQ(StreamGetPos(stream), 1500u);
    EXPECT_EQ(StreamGetByte(stream), static_cast<uint8_t>(1500));
    EXPECT_EQ(StreamGetByte(stream), static_cast<uint8_t>(1501));
}

TEST_F(Stream, UngetAfterEndOfInputStaysAtTheEnd) {
    Make(Counting(3));
    for (int i = 0; i < 3; ++i) StreamGetByte(stream);
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    StreamUngetByte(stream);
    // No byte was delivered by the last read, so there is none to give back: stepping back anyway
    // would return the byte 2 again.
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
}

TEST_F(Stream, HostFailuresReadAsEndOfInput) {
    Make(Counting(10));
    io->failReadNumber = 0;
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
    // A failed read is not remembered as the end; the next call asks the host again.
    EXPECT_EQ(StreamGetByte(stream), 0);  // the next fill succeeds

    StreamSetPos(stream, 500);
    // Moves the host away from 500 so that the fill has to seek. The number to fail is taken after
    // StreamSetPos, whose own seek is already counted.
    io->position = 0;
    io->failSeekNumber = static_cast<int64_t>(io->seeks);  // the fill's seek
    EXPECT_EQ(StreamGetByte(stream), kEndOfInput);
}

TEST_F(Stream, HostThatReportsMoreThanAskedIsHeldToTheBuffer) {
    Make(Counting(10));
    io->io.read = [](HostIo*, void*, uint32_t count, uint32_t* got) {
        *got = count + 100;
        return 0;
    };
    StreamGetByte(stream);
    EXPECT_EQ(stream->filled, stream->bufferSize);
}

TEST_F(Stream, AllocationFailuresGiveNullAndLeakNothing) {
    io = std::make_unique<MemoryHostIo>(Counting(1));
    for (int64_t failAfter : {0, 1}) {
        ResetTestHeap();
        TestHeap().failAfter = failAfter;
        EXPECT_EQ(StreamCreate(io->host()), nullptr);
        // A null result leaves the caller nothing to release, so creation must itself give back
        // whatever it had allocated before the failure.
        EXPECT_EQ(TestHeap().outstanding, 0);
    }
    ResetTestHeap();
}

TEST_F(Stream, LocalDownHandsBackTheIoObject) {
    MemoryHostIo host;
    // The stream is kept in a local and not in the fixture's member, because VwLocalDown releases
    // it and TearDown must not do so again.
    ProcBlock* block = VwAllocProc();
    InputStream* made = nullptr;
    VwLocalUp(host.host(), &made, block);
    ASSERT_NE(made, nullptr);
    HostIo* back = nullptr;
    EXPECT_NE(VwLocalDown(made, &back), 0);
    EXPECT_EQ(back, host.host());
    VwFreeProc(block);
}

// Null where a host might pass it: no hand-back wanted, or a stream that
// VwLocalUp could not make. The stream is still released.
TEST_F(Stream, LocalDownAcceptsNull) {
    ResetTestHeap();
    MemoryHostIo host;
    ProcBlock* block = VwAllocProc();
    InputStream* made = nullptr;
    VwLocalUp(host.host(), &made, block);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(VwLocalDown(made, nullptr), 0);
    VwFreeProc(block);
    EXPECT_EQ(TestHeap().outstanding, 0);

    // Starts out non-null, so the check below proves that the call clears it even without a
    // stream.
    HostIo* back = host.host();
    EXPECT_EQ(VwLocalDown(nullptr, &back), 0);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(VwLocalDown(nullptr, nullptr), 0);
}

}  // namespace
