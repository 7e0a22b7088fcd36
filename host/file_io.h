// A HostIo over a file on disk, with the 64-bit operations. Output files:
// host/output_file.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ewp4.h"
#include "host/input_end.h"

namespace ewp4host {

// Paths are UTF-8 strings throughout the host; these make and read the
// library's paths, which on Windows would take a narrow string in the
// user's code page.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The HostIo comes first, so the module's HostIo* is this record.
struct FileHostIo {
    HostIo io{};
    std::FILE* file = nullptr;
    // The stream's own buffer: the module reads a few kilobytes at a time,
    // and each of stdio's default 4 KiB would be a system call.
    std::unique_ptr<char[]> buffer;
    uint64_t bytesRead = 0;  // everything handed to the module, for diagnostics
    uint32_t reads = 0;
    InputEnd end;  // end.size: the file's size at open
};

// Opens the file for reading; false with the reason (strerror) otherwise.
bool OpenFileHostIo(const std::string& path, FileHostIo* io, std::string* error);
void CloseFileHostIo(FileHostIo* io);

// Positions a file at a 64-bit offset; false when it cannot.
bool SeekFile(std::FILE* file, uint64_t offset);
// The file's status change time (nanoseconds; on Windows the change time
// NTFS keeps), which no tool sets back; 0 where the system keeps none or
// the file cannot be asked.
int64_t StatusChangeTime(const std::string& path);

}  // namespace ewp4host
