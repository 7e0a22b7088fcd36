// A HostIo over bytes in memory (the viewer page's file), with the 64-bit
// operations and the same end bookkeeping as a file. Reads past the end give
// no bytes, as a file does.
#pragma once

#include <cstdint>

#include "ewp4.h"
#include "host/input_end.h"

namespace ewp4host {

// The HostIo comes first, so the module's HostIo* is this record; it is not
// to be copied once handed to the module.
struct MemoryHostIo {
    HostIo io{};
    const uint8_t* data = nullptr;  // end.size bytes, owned by the caller
    uint64_t at = 0;
    InputEnd end;
};

void OpenMemoryHostIo(const uint8_t* data, uint64_t size, MemoryHostIo* io);

}  // namespace ewp4host
