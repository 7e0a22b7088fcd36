// The section walk: announce the section, find the font table among the
// records, and put the stream back where the text begins.
#include "instance/output_routines.h"
#include "reader/reader.h"
#include "reader/record_header.h"

namespace {

// The walk reads the word before the kind byte, and the font table goes on
// from the byte after it.
static_assert(EWP4_FONT_TABLE_KIND_OFFSET == 2);

bool MayHoldFontTable(const RecordHeader& header) {
    return Ewp4MayHoldFontTable(header.length, header.flags1) != 0;
}

}  // namespace

int32_t ScanSection(InputStream* stream, ProcBlock* procBlock) {
    ReaderState& state = procBlock->reader;
    state.stream = stream;
    EmitSectionStart(procBlock);

    RecordHeader header;
    while (ReadRecordHeader(stream, &header) && header.length != kEndMarkerLength) {
        const uint32_t body = StreamGetPos(stream);
        bool found = false;
        if (MayHoldFontTable(header)) {
            StreamGetWord(stream);
            if ((StreamGetByte(stream) & 0xFF) == EWP4_FONT_TABLE_KIND)
                found = ReadFontTable(stream, procBlock) != 0;
        }
        if (!SkipRecordBody(stream, body, header.length) || found) break;
    }

    StreamSetPos(stream, state.position);
    return 0;
}
