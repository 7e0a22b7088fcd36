// The 4-byte header in front of every record of the text stream.
#pragma once

#include <cstdint>

#include "stream/input_stream.h"

inline constexpr uint16_t kEndMarkerLength = EWP4_RECORD_END_LENGTH;

struct RecordHeader {
    uint16_t length;
    uint8_t flags1;
    uint8_t flags2;
};

// False when the input ends inside the header. Such a header would read as
// a record of length 0xFEFF over and over, so every reader of headers takes
// it as the end of the records, just like the end marker.
inline bool ReadRecordHeader(InputStream* stream, RecordHeader* header) {
    if (stream->remaining >= 4) [[likely]] {
        const uint8_t* bytes = stream->cursor;
        header->length = static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
        header->flags1 = bytes[2];
        header->flags2 = bytes[3];
        StreamSkipInRun(stream, 4);
        return true;
    }
    const uint16_t low = StreamGetByte(stream);
    const uint16_t high = StreamGetByte(stream);
    const uint16_t flags1 = StreamGetByte(stream);
    const uint16_t flags2 = StreamGetByte(stream);
    if ((low | high | flags1 | flags2) > 0xFF) return false;
    header->length = static_cast<uint16_t>(high << 8 | low);
    header->flags1 = static_cast<uint8_t>(flags1);
    header->flags2 = static_cast<uint8_t>(flags2);
    return true;
}

// Positions the stream after a record body. False when body + length wraps
// past the last 32-bit offset: no such record ends inside a file, and going
// on from the start of the file would begin the walk again, without end.
// The stream is then left at the last offset, where every read is the end
// of the input.
inline bool SkipRecordBody(InputStream* stream, uint32_t body, uint16_t length) {
    const uint32_t next = body + length;
    StreamSetPos(stream, next >= body ? next : static_cast<uint32_t>(kLastOffset));
    return next >= body;
}
