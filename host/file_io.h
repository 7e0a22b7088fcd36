// A HostIo over a file on disk, with the 64-bit operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ewp4.h"

namespace ewp4host {

// The HostIo comes first, so the module's HostIo* is this record.
struct FileHostIo {
    HostIo io{};
    std::FILE* file = nullptr;
    uint64_t bytesRead = 0;  // everything handed to the module, for diagnostics
    uint32_t reads = 0;
};

// Opens the file for reading; false with the reason (strerror) otherwise.
bool OpenFileHostIo(const std::string& path, FileHostIo* io, std::string* error);
void CloseFileHostIo(FileHostIo* io);

// Writes the file under a temporary name beside it and renames it into place,
// so a failed write leaves neither a partial file nor the temporary one; a
// device or a pipe is written directly. False with the reason otherwise.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error);

}  // namespace ewp4host
