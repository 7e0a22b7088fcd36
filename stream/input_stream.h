// A buffered, seekable byte reader over the host's I/O object. It holds one
// contiguous run of the file; reads come from memory while the run lasts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ewp4.h"

struct InputStream {
    int32_t remaining;  // unread bytes after cursor; negative means refill
    uint32_t filled;    // valid bytes in buffer
    int64_t bufferPos;  // file offset of buffer[0]
    uint8_t* cursor;    // next byte to read
    HostIo* io;         // borrowed from the host
    InputStream* self;  // the record's own heap block
    uint8_t* buffer;    // owned, bufferSize bytes
    uint32_t bufferSize;
};

static_assert(offsetof(InputStream, remaining) == 0);
static_assert(offsetof(InputStream, filled) == 4);
static_assert(offsetof(InputStream, bufferPos) == 8);
static_assert(offsetof(InputStream, cursor) == 16);
// With 8-byte pointers, as on every native host.
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(InputStream, io) == 24);
static_assert(offsetof(InputStream, self) == 32);
static_assert(offsetof(InputStream, buffer) == 40);
static_assert(offsetof(InputStream, bufferSize) == 48);
static_assert(sizeof(InputStream) == 56);
#endif

// A byte read that cannot be served. Callers keeping 8 bits see 0xFF.
inline constexpr uint16_t kEndOfInput = 0xFFFF;
inline constexpr uint32_t kDefaultBufferKb = 2;
// No byte is read at this offset or beyond it (see StreamFill).
inline constexpr int64_t kLastOffset = 0xFFFFFFFF;

// Buffer size in bytes for an option-112 answer: kilobytes times 1024, at
// most EWP4_OPTION_BUFFER_KB_MAX kilobytes (a larger answer would cost
// gigabytes a stream), and the default for 0, which would make every file
// read as empty.
uint32_t BufferSizeFromOption(uint32_t kilobytes);

// Null when memory runs out.
InputStream* StreamCreate(HostIo* io);
// Releases buffer and record; true when the heap took the record back.
bool StreamDestroy(InputStream* stream);

// Refills the buffer from the host and delivers its first byte, or
// kEndOfInput. Only StreamGetByte calls it.
uint16_t StreamFill(InputStream* stream);

inline uint16_t StreamGetByte(InputStream* stream) {
    if (--stream->remaining < 0) [[unlikely]]
        return StreamFill(stream);
    return *stream->cursor++;
}

// Little-endian; an end-of-input byte enters the sum as 0xFFFF, so a word
// wholly past the end reads 0xFEFF.
inline uint16_t StreamGetWord(InputStream* stream) {
    const uint16_t low = StreamGetByte(stream);
    const uint16_t high = StreamGetByte(stream);
    return static_cast<uint16_t>(high * 256u + low);
}

// Gives back the byte the last StreamGetByte delivered. After a read that
// reported end of input there is no byte to give back, and the stream stays
// at the end (the next read asks the host again instead of replaying a
// stale buffer byte).
inline void StreamUngetByte(InputStream* stream) {
    if (stream->filled == 0) return;
    ++stream->remaining;
    --stream->cursor;
}

// The unread bytes of the buffered run, for a reader that scans them in
// place and then marks what it took with StreamSkipInRun. No host call.
inline const uint8_t* StreamRunStart(const InputStream* stream) { return stream->cursor; }
inline int32_t StreamRunLength(const InputStream* stream) {
    return stream->remaining > 0 ? stream->remaining : 0;
}
// count is at most StreamRunLength.
inline void StreamSkipInRun(InputStream* stream, int32_t count) {
    stream->cursor += count;
    stream->remaining -= count;
}
// The end of the buffered run, for a reader that holds the cursor itself.
inline const uint8_t* StreamRunEnd(const InputStream* stream) {
    return stream->cursor + StreamRunLength(stream);
}
// Hands the stream back a cursor inside the buffered run (at most its end).
inline void StreamResumeAt(InputStream* stream, const uint8_t* cursor) {
    StreamSkipInRun(stream, static_cast<int32_t>(cursor - stream->cursor));
}

// Empties the buffer and seeks the host to target; StreamSetPos calls it
// for a target outside the buffered run.
void StreamSeekHost(InputStream* stream, uint32_t target);

// Offsets are unsigned 32-bit throughout, also at 2^31 and above. A target
// inside the buffered run costs no host call, and no call at all.
inline void StreamSetPos(InputStream* stream, uint32_t target) {
    const int64_t wanted = target;
    const int64_t runEnd = stream->bufferPos + stream->filled;
    if (wanted >= stream->bufferPos && wanted < runEnd) [[likely]] {
        stream->remaining = static_cast<int32_t>(runEnd - wanted);
        stream->cursor = stream->buffer + (wanted - stream->bufferPos);
        return;
    }
    StreamSeekHost(stream, target);
}

inline uint32_t StreamGetPos(const InputStream* stream) {
    return static_cast<uint32_t>(stream->bufferPos) + stream->filled -
           static_cast<uint32_t>(stream->remaining);
}

// The file offset of a cursor that a reader holds in the buffered run, the
// run ending at runEnd (StreamRunEnd), as StreamGetPos would give it once
// the stream stood there.
inline uint32_t StreamPosAt(const InputStream* stream, const uint8_t* cursor,
                            const uint8_t* runEnd) {
    return static_cast<uint32_t>(stream->bufferPos) + stream->filled -
           static_cast<uint32_t>(runEnd - cursor);
}
