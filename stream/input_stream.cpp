#include "stream/input_stream.h"

#include <cstring>

#include "platform/heap.h"
#include "platform/host_functions.h"

namespace {

// The host's answer to option 112 in kilobytes, or the default when the
// host cannot answer.
uint32_t BufferKilobytesFromHost() {
    UTGetGlobalOptionFn getOption = FindUTGetGlobalOption();
    if (getOption == nullptr) return kDefaultBufferKb;
    alignas(uint32_t) uint8_t valueArea[16] = {};
    uint32_t optionSize = sizeof valueArea;
    if (getOption(EWP4_OPTION_BUFFER_KB, valueArea, &optionSize) != 0) return kDefaultBufferKb;
    uint32_t kilobytes;
    std::memcpy(&kilobytes, valueArea, sizeof kilobytes);
    return kilobytes;
}

bool HostOffers64BitPositions(HostIo* io) {
    return io->getInfo(io, EWP4_IO_INFO_64BIT, nullptr) == 0 && io->seek64 != nullptr &&
           io->tell64 != nullptr;
}

// Moves the host to bufferPos unless it already stands there.
bool PlaceHostAtBufferPos(InputStream* stream) {
    HostIo* io = stream->io;
    if (HostOffers64BitPositions(io)) {
        int64_t hostPos = 0;
        io->tell64(io, &hostPos);
        return hostPos == stream->bufferPos || io->seek64(io, 0, stream->bufferPos) == 0;
    }
    uint32_t hostPos = 0;
    io->tell(io, &hostPos);
    return static_cast<int64_t>(hostPos) == stream->bufferPos ||
           io->seek(io, 0, static_cast<uint32_t>(stream->bufferPos)) == 0;
}

}  // namespace

uint32_t BufferSizeFromOption(uint32_t kilobytes) {
    if (kilobytes == 0) return kDefaultBufferKb << 10;
    return (kilobytes < EWP4_OPTION_BUFFER_KB_MAX ? kilobytes : EWP4_OPTION_BUFFER_KB_MAX) << 10;
}

InputStream* StreamCreate(HostIo* io) {
    const uint32_t bufferSize = BufferSizeFromOption(BufferKilobytesFromHost());
    auto* stream = static_cast<InputStream*>(PlatformHeapAlloc(sizeof(InputStream)));
    if (stream == nullptr) return nullptr;
    stream->self = stream;
    stream->buffer = static_cast<uint8_t*>(PlatformHeapAlloc(bufferSize));
    if (stream->buffer == nullptr) {
        PlatformHeapFree(stream);
        return nullptr;
    }
    stream->io = io;
    stream->bufferSize = bufferSize;
    stream->bufferPos = 0;
    stream->remaining = 0;
    stream->filled = 0;
    stream->cursor = stream->buffer;
    return stream;
}

bool StreamDestroy(InputStream* stream) {
    if (stream->buffer != nullptr) PlatformHeapFree(stream->buffer);
    return PlatformHeapFree(stream->self);
}

uint16_t StreamFill(InputStream* stream) {
    HostIo* io = stream->io;
    stream->bufferPos += stream->filled;
    const bool placed = PlaceHostAtBufferPos(stream);
    if (!placed || io->read(io, stream->buffer, stream->bufferSize, &stream->filled) != 0)
        stream->filled = 0;
    // A host that claims more than it was asked for gets no trust beyond the buffer.
    if (stream->filled > stream->bufferSize) stream->filled = stream->bufferSize;
    // Offsets are 32-bit: nothing is served at 0xFFFFFFFF or beyond, so the
    // current position never wraps to 0, and a host that serves data at
    // any offset still ends within 4 GB.
    const int64_t room = kLastOffset - stream->bufferPos;
    if (room <= 0)
        stream->filled = 0;
    else if (stream->filled > room)
        stream->filled = static_cast<uint32_t>(room);
    stream->cursor = stream->buffer + 1;
    if (stream->filled == 0) {
        stream->remaining = 0;
        return kEndOfInput;
    }
    stream->remaining = static_cast<int32_t>(stream->filled - 1);
    return stream->buffer[0];
}

void StreamSeekHost(InputStream* stream, uint32_t target) {
    stream->remaining = 0;
    stream->filled = 0;
    stream->io->seek(stream->io, 0, target);
    stream->bufferPos = target;
}
