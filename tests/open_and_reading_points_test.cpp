// Recognising a document, and saving and restoring reading points.
#include <gtest/gtest.h>

#include <cstring>

#include "instance/proc_block.h"
#include "stream/input_stream.h"
#include "test_session.h"

namespace {

// Opens small made-up headers and compares the reader state, the stream position and the host's
// file record with the outcome. The builder puts the text start in bytes 3 and 4, low byte first,
// and the run that decides acceptance from byte 6 on; the rest is the letter T, so no other byte
// is zero by chance. The reading point tests open first, because tell, seek, save and restore work
// on the state the open sets up.
Bytes HeaderWith(uint16_t textStart, Bytes zeroRun = Bytes(5, 0)) {
    Bytes bytes(40, 'T');
    bytes[3] = static_cast<uint8_t>(textStart);
    bytes[4] = static_cast<uint8_t>(textStart >> 8);
    for (size_t i = 0; i < zeroRun.size(); ++i) bytes[6 + i] = zeroRun[i];
    return bytes;
}

TEST(Open, AcceptsAnyHeaderWhoseBytesSixToTenAreZero) {
    TestSession s(HeaderWith(20));
    EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
    const ReaderState& state = s.block->reader;
    EXPECT_EQ(state.position, 20u);
    EXPECT_EQ(state.alignment, 1);
    EXPECT_EQ(state.attrFlags, 0x10);
    EXPECT_EQ(state.stream, s.stream);
    // The check has read as far as byte 10, so the open must move the stream on to the text start.
    EXPECT_EQ(StreamGetPos(s.stream), 20u);

    EXPECT_EQ(s.fileId.fileType, 120u);
    EXPECT_EQ(s.fileId.flags, 0x00010100u);
    EXPECT_STREQ(s.fileId.formatName, "Enable Word Processor 4.x");
}

TEST(Open, RefusesAtTheFirstNonZeroByteOfTheRun) {
    for (int offender = 0; offender < 5; ++offender) {
        Bytes run(5, 0);
        run[offender] = 1;
        TestSession s(HeaderWith(20, run));
        s.block->reader.fonts[7].fontId = 99;  // cleared by the open
        std::memset(s.fileId.hostBytes, 0x5A, sizeof s.fileId.hostBytes);
        EXPECT_EQ(s.Open(), EWP4_OPEN_OTHER_FORMAT) << offender;
        const ReaderState& state = s.block->reader;
        // The position is set even on a refusal, while alignment and attribute flags stay zero.
        EXPECT_EQ(state.position, 20u);
        EXPECT_EQ(state.alignment, 0);
        EXPECT_EQ(state.attrFlags, 0);
        EXPECT_EQ(state.fonts[7].fontId, 0);
        // Reading stops just after the offending byte: offender 2 is byte 8, which leaves the
        // stream at 9.
        EXPECT_EQ(StreamGetPos(s.stream), 6u + offender + 1);
        EXPECT_STREQ(s.fileId.formatName, "Enable Word Processor 4.x");
        EXPECT_EQ(s.fileId.hostBytes[0], 0x5A);  // not the module's to write
    }
}

TEST(Open, ShortFilesAreRefused) {
    // Ten bytes end at offset 9, one short of the run's last byte.
    for (size_t size : {0u, 4u, 10u}) {
        Bytes bytes = HeaderWith(16);
        bytes.resize(size);
        TestSession s(bytes);
        EXPECT_EQ(s.Open(), EWP4_OPEN_OTHER_FORMAT) << size;
    }
}

TEST(Open, TextStartIsSignWidened) {
    TestSession s(HeaderWith(0x8000));
    EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
    // As a signed 16-bit number 0x8000 is -32768, which widens to 0xFFFF8000.
    EXPECT_EQ(s.block->reader.position, 0xFFFF8000u);
    EXPECT_EQ(StreamGetPos(s.stream), 0xFFFF8000u);
}

TEST(ReadingPoints, TellAndSeekRightAfterOpenStandAtTheTextStart) {
    TestSession s(HeaderWith(24));
    s.Open();
    // Moves the stream to 25, so the tell has a new position to store.
    StreamGetByte(s.stream);
    EXPECT_EQ(s.api.streamTell(s.stream, s.block), 0);
    EXPECT_EQ(s.block->reader.position, 25u);
    s.block->reader.position = 24;
    EXPECT_EQ(s.api.streamSeek(s.stream, s.block), 0);
    EXPECT_EQ(StreamGetPos(s.stream), 24u);
}

TEST(ReadingPoints, SaveBlockIsTheFirst428BytesAndRoundTrips) {
    TestSession s(HeaderWith(24));
    s.Open();
    ReaderState& state = s.block->reader;
    state.fonts[3] = {77, 12};
    state.tabCount = 2;
    state.tabs[0].column = 5;

    // The four extra bytes show whether the save writes past its size.
    uint8_t saved[EWP4_SAVE_BLOCK_SIZE + 4];
    std::memset(saved, 0xEE, sizeof saved);
    s.api.getData(saved, s.block);
    EXPECT_EQ(std::memcmp(saved, &state, EWP4_SAVE_BLOCK_SIZE), 0);
    EXPECT_EQ(saved[EWP4_SAVE_BLOCK_SIZE], 0xEE);

    const ReaderState before = state;
    s.api.setData(saved, s.block);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);

    // A restore replaces the saved fields but neither the stream nor the tab rows.
    saved[0] = 99;
    // The tab count fills the last two bytes of the block, offsets 426 and 427.
    uint16_t tabCount = 0;
    std::memcpy(saved + 426, &tabCount, 2);
    // The row held 5 at the time of the save, so a restore that covered the rows would bring 5
    // back.
    state.tabs[0].column = 8;
    s.api.setData(saved, s.block);
    // Only the low byte was changed; the saved position was 24, so its upper bytes are zero and
    // the result is exactly 99.
    EXPECT_EQ(state.position, 99u);
    EXPECT_EQ(state.tabCount, 0);
    EXPECT_EQ(state.tabs[0].column, 8);
    EXPECT_EQ(state.stream, s.stream);
}

}  // namespace
