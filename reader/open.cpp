// Recognising a document, and the reading points a host saves and restores.
#include <cstring>

#include "reader/reader.h"

namespace {

constexpr uint32_t kTextStartOffset = 3;
constexpr uint32_t kZeroRunOffset = 6;
constexpr int kZeroRunLength = 5;

void IdentifyFormat(FileIdRecord* fileId) {
    fileId->fileType = EWP4_FILE_TYPE;
    fileId->flags = EWP4_FILE_FLAGS;
    std::memcpy(fileId->formatName, EWP4_FORMAT_NAME, sizeof EWP4_FORMAT_NAME);
}

}  // namespace

static_assert(sizeof(EWP4_FORMAT_NAME) == sizeof(FileIdRecord::formatName));
static_assert(offsetof(FileIdRecord, formatName) == 24);
static_assert(sizeof(TabStopRecord) == 16);

int32_t OpenDocument(InputStream* stream, FileIdRecord* fileId, ProcBlock* procBlock) {
    ReaderState& state = procBlock->reader;
    std::memset(&state, 0, sizeof state);
    state.stream = stream;
    IdentifyFormat(fileId);

    StreamSetPos(stream, kTextStartOffset);
    // The word is sign-extended: 0x0080 gives offset 128, while 0x8000 gives 0xFFFF8000, near the
    // top of the 32-bit range.
    state.position =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(StreamGetWord(stream))));

    StreamSetPos(stream, kZeroRunOffset);
    // Bytes 6 to 10 must all be zero. The end of the input does not read as zero, so a file that
    // stops inside the run is turned down as well.
    for (int i = 0; i < kZeroRunLength; ++i)
        if (StreamGetByte(stream) != 0) return EWP4_OPEN_OTHER_FORMAT;

    state.alignment = 1;
    state.attrFlags = 0x10;
    StreamSetPos(stream, state.position);
    return EWP4_OPEN_OK;
}

// Saving copies only what the state already holds, so this has to run before SaveReadingPoint for
// the saved position to be current.
int32_t TellReadingPoint(InputStream* stream, ProcBlock* procBlock) {
    procBlock->reader.stream = stream;
    procBlock->reader.position = StreamGetPos(stream);
    return 0;
}

int32_t SeekReadingPoint(InputStream* stream, ProcBlock* procBlock) {
    procBlock->reader.stream = stream;
    StreamSetPos(stream, procBlock->reader.position);
    return 0;
}

void SaveReadingPoint(void* saveOut, const ProcBlock* procBlock) {
    std::memcpy(saveOut, &procBlock->reader, kSaveBlockSize);
}

void RestoreReadingPoint(const void* saveIn, ProcBlock* procBlock) {
    // Overwrites only the prefix: the stream pointer and the tab rows stay as they are, and the
    // stream does not move until SeekReadingPoint runs.
    std::memcpy(&procBlock->reader, saveIn, kSaveBlockSize);
}
