// Recognising a document, and the reading points a host saves and restores.
#include <cstring>

#include "module/exports.h"
#include "module/proc_block.h"
#include "stream/input_stream.h"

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

extern "C" EWP4_EXPORT int32_t VwStreamOpen(InputStream* stream, uint16_t, void*,
                                            FileIdRecord* fileId, ProcBlock* procBlock) {
    ReaderState& state = procBlock->reader;
    std::memset(&state, 0, sizeof state);
    state.stream = stream;
    IdentifyFormat(fileId);

    StreamSetPos(stream, kTextStartOffset);
    state.position =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(StreamGetWord(stream))));

    StreamSetPos(stream, kZeroRunOffset);
    for (int i = 0; i < kZeroRunLength; ++i)
        if (StreamGetByte(stream) != 0) return EWP4_OPEN_OTHER_FORMAT;

    state.alignment = 1;
    state.attrFlags = 0x10;
    StreamSetPos(stream, state.position);
    return EWP4_OPEN_OK;
}

extern "C" EWP4_EXPORT int32_t VwStreamTell(InputStream* stream, ProcBlock* procBlock) {
    procBlock->reader.stream = stream;
    procBlock->reader.position = StreamGetPos(stream);
    return 0;
}

extern "C" EWP4_EXPORT int32_t VwStreamSeek(InputStream* stream, ProcBlock* procBlock) {
    procBlock->reader.stream = stream;
    StreamSetPos(stream, procBlock->reader.position);
    return 0;
}

extern "C" EWP4_EXPORT void VwGetData(void* saveOut, ProcBlock* procBlock) {
    std::memcpy(saveOut, &procBlock->reader, kSaveBlockSize);
}

extern "C" EWP4_EXPORT void VwSetData(const void* saveIn, ProcBlock* procBlock) {
    std::memcpy(&procBlock->reader, saveIn, kSaveBlockSize);
}
