/*
 * Implements the HostIo callbacks over a byte vector. The constructor fills the function table,
 * and each callback gets back from the HostIo pointer to its MemoryHostIo, counts the call, logs
 * it and moves or reports the shared position. The 32-bit and 64-bit variants share that position
 * and the seek count.
 */
#include "memory_host_io.h"

#include <algorithm>
#include <cstring>

namespace {

// Valid only while io is the first member, as the two addresses are then the same.
MemoryHostIo& Self(HostIo* io) { return *reinterpret_cast<MemoryHostIo*>(io); }

// The entry is made only when calls are logged (benchmarks turn that off).
template <typename MakeEntry>
void Note(MemoryHostIo& self, MakeEntry makeEntry) {
    if (!self.logCalls) return;
    self.log.push_back(makeEntry());
    if (self.alsoLogTo != nullptr) self.alsoLogTo->push_back(self.log.back());
}

bool SeekFails(MemoryHostIo& self) {
    // The callers have already counted this seek, hence the - 1: the first seek has seeks == 1 and
    // is number 0.
    return self.failSeekNumber >= 0 && static_cast<int64_t>(self.seeks - 1) == self.failSeekNumber;
}

int32_t Read(HostIo* io, void* destination, uint32_t count, uint32_t* bytesRead) {
    MemoryHostIo& self = Self(io);
    // Compared before ++reads, so failReadNumber 0 fails the first read. A failed read leaves the
    // position and *bytesRead as they were.
    const bool fails =
        self.failAllReads ||
        (self.failReadNumber >= 0 && static_cast<int64_t>(self.reads) == self.failReadNumber);
    ++self.reads;
    self.lastReadGaveNothing = true;
    if (fails) {
        Note(self, [&] { return "read " + std::to_string(count) + " -> fail"; });
        return 1;
    }
    // A seek may have gone past the end; the test keeps the unsigned subtraction from wrapping and
    // gives 0 bytes instead.
    uint64_t available = self.position < self.data.size() ? self.data.size() - self.position : 0;
    // With 100 bytes of data and position 90, a read of 2048 serves 10 and still returns 0; the
    // next one serves 0.
    const uint32_t served = static_cast<uint32_t>(std::min<uint64_t>(count, available));
    if (served != 0) std::memcpy(destination, self.data.data() + self.position, served);
    self.position += served;
    self.bytesServed += served;
    *bytesRead = served;
    self.lastReadGaveNothing = served == 0;
    Note(self, [&] { return "read " + std::to_string(count) + " -> " + std::to_string(served); });
    return 0;
}

int32_t Seek(HostIo* io, int32_t mode, uint32_t offset) {
    MemoryHostIo& self = Self(io);
    ++self.seeks;
    Note(self, [&] { return "seek " + std::to_string(mode) + " " + std::to_string(offset); });
    if (SeekFails(self)) return 1;
    // The mode is only logged; the offset counts from the start of the data.
    self.position = offset;
    return 0;
}

int32_t Tell(HostIo* io, uint32_t* offset) {
    MemoryHostIo& self = Self(io);
    ++self.tells;
    *offset = static_cast<uint32_t>(self.position);
    Note(self, [&] { return "tell -> " + std::to_string(*offset); });
    return 0;
}

int32_t GetInfo(HostIo* io, uint32_t infoId, void* argument) {
    MemoryHostIo& self = Self(io);
    ++self.infos;
    Note(self,
         [&] { return "info " + std::to_string(infoId) + (argument == nullptr ? "" : " arg"); });
    return infoId == EWP4_IO_INFO_64BIT ? self.infoAnswer : 1;
}

int32_t Seek64(HostIo* io, int32_t mode, int64_t offset) {
    MemoryHostIo& self = Self(io);
    ++self.seeks;
    Note(self, [&] { return "seek64 " + std::to_string(mode) + " " + std::to_string(offset); });
    // Refused before the cast, which would turn a negative offset into a huge position.
    if (SeekFails(self) || offset < 0) return 1;
    self.position = static_cast<uint64_t>(offset);
    return 0;
}

int32_t Tell64(HostIo* io, int64_t* offset) {
    MemoryHostIo& self = Self(io);
    ++self.tells;
    *offset = static_cast<int64_t>(self.position);
    Note(self, [&] { return "tell64 -> " + std::to_string(*offset); });
    return 0;
}

}  // namespace

MemoryHostIo::MemoryHostIo(std::vector<uint8_t> bytes, bool with64) : data(std::move(bytes)) {
    io = HostIo{};
    io.read = Read;
    io.seek = Seek;
    io.tell = Tell;
    io.getInfo = GetInfo;
    // Without 64-bit support both slots keep the null from HostIo{}.
    if (with64) {
        io.seek64 = Seek64;
        io.tell64 = Tell64;
    }
    offers64 = with64;
}
