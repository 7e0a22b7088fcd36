// The entry points that read a document, over the reader.
#include "module/exports.h"
#include "reader/reader.h"

// The second and third arguments are not read.
extern "C" EWP4_EXPORT int32_t VwStreamOpen(InputStream* stream, uint16_t, void*,
                                            FileIdRecord* fileId, ProcBlock* procBlock) {
    // The reader's result goes back to the host unchanged, as in the four stream calls below.
    return OpenDocument(stream, fileId, procBlock);
}

extern "C" EWP4_EXPORT int32_t VwStreamSection(InputStream* stream, ProcBlock* procBlock) {
    return ScanSection(stream, procBlock);
}

extern "C" EWP4_EXPORT int32_t VwStreamRead(InputStream* stream, ProcBlock* procBlock) {
    return ReadText(stream, procBlock);
}

// Neither this call nor VwStreamSeek has a position argument: the reading point has to come from
// the stream and the block.
extern "C" EWP4_EXPORT int32_t VwStreamTell(InputStream* stream, ProcBlock* procBlock) {
    return TellReadingPoint(stream, procBlock);
}

extern "C" EWP4_EXPORT int32_t VwStreamSeek(InputStream* stream, ProcBlock* procBlock) {
    return SeekReadingPoint(stream, procBlock);
}

// The buffer comes without a length; VwGetInfo reports the size of a save block, 428 bytes, under
// EWP4_QUERY_SAVE_BLOCK_SIZE.
extern "C" EWP4_EXPORT void VwGetData(void* saveOut, ProcBlock* procBlock) {
    SaveReadingPoint(saveOut, procBlock);
}

extern "C" EWP4_EXPORT void VwSetData(const void* saveIn, ProcBlock* procBlock) {
    RestoreReadingPoint(saveIn, procBlock);
}
