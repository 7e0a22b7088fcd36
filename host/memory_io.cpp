/*
 * Serves the module's read, seek and tell calls from a byte array. OpenMemoryHostIo resets the
 * record and installs the callbacks, which then share one 64-bit position, whichever width of call
 * moved it. The bytes are borrowed, not copied, so they must outlive the record's use.
 */
#include "host/memory_io.h"

#include <algorithm>
#include <cstring>

namespace ewp4host {
namespace {

MemoryHostIo& Self(HostIo* io) { return *reinterpret_cast<MemoryHostIo*>(io); }

int32_t Read(HostIo* io, void* destination, uint32_t count, uint32_t* bytesRead) {
    MemoryHostIo& self = Self(io);
    const uint64_t size = self.end.size;
    // The test comes before the subtraction because a seek may leave the position past the end,
    // where size - at would wrap. With size 10 and position 8, a request for 5 yields 2.
    const uint64_t n = self.at < size ? std::min<uint64_t>(count, size - self.at) : 0;
    if (n > 0) std::memcpy(destination, self.data + self.at, n);
    self.at += n;
    *bytesRead = static_cast<uint32_t>(n);
    self.end.NoteRead(n);
    return 0;
}

int32_t Seek(HostIo* io, int32_t mode, uint32_t offset) {
    if (mode != 0) return 1;
    Self(io).at = offset;
    return 0;
}

int32_t Tell(HostIo* io, uint32_t* offset) {
    // A position too large for 32 bits fails here rather than being cut short; TellLong can still
    // report it.
    if (Self(io).at > UINT32_MAX) return 1;
    *offset = static_cast<uint32_t>(Self(io).at);
    return 0;
}

int32_t GetInfo(HostIo*, uint32_t infoId, void*) { return infoId == EWP4_IO_INFO_64BIT ? 0 : 1; }

int32_t SeekLong(HostIo* io, int32_t mode, int64_t offset) {
    if (mode != 0 || offset < 0) return 1;
    Self(io).at = static_cast<uint64_t>(offset);
    return 0;
}

int32_t TellLong(HostIo* io, int64_t* offset) {
    *offset = static_cast<int64_t>(Self(io).at);
    return 0;
}

}  // namespace

void OpenMemoryHostIo(const uint8_t* data, uint64_t size, MemoryHostIo* io) {
    *io = MemoryHostIo{};
    io->data = data;
    io->end.size = size;
    io->io.read = Read;
    io->io.seek = Seek;
    io->io.tell = Tell;
    io->io.getInfo = GetInfo;
    io->io.seek64 = SeekLong;
    io->io.tell64 = TellLong;
}

}  // namespace ewp4host
