// The section walk: announce the section, find the font table among the
// records, and put the stream back where the text begins.
#include "module/exports.h"
#include "module/output_routines.h"
#include "reader/reader.h"
#include "reader/record_header.h"

namespace {

constexpr uint8_t kFontTableFlag = 0x80;
constexpr uint16_t kFontTableMinLength = 16;
constexpr uint8_t kFontTableKind = 0x09;

bool MayHoldFontTable(const RecordHeader& header) {
    return (header.flags1 & kFontTableFlag) != 0 && header.length >= kFontTableMinLength;
}

}  // namespace

extern "C" EWP4_EXPORT int32_t VwStreamSection(InputStream* stream, ProcBlock* procBlock) {
    ReaderState& state = procBlock->reader;
    state.stream = stream;
    EmitSectionStart(procBlock);

    RecordHeader header;
    while (ReadRecordHeader(stream, &header) && header.length != kEndMarkerLength) {
        const uint32_t body = StreamGetPos(stream);
        bool found = false;
        if (MayHoldFontTable(header)) {
            StreamGetWord(stream);
            if ((StreamGetByte(stream) & 0xFF) == kFontTableKind)
                found = ReadFontTable(stream, procBlock) != 0;
        }
        if (!SkipRecordBody(stream, body, header.length) || found) break;
    }

    StreamSetPos(stream, state.position);
    return 0;
}
