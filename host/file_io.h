// A HostIo over a file on disk, with the 64-bit operations. Output files:
// host/output_file.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ewp4.h"

namespace ewp4host {

// Paths are UTF-8 strings throughout the host; these make and read the
// library's paths, which on Windows would take a narrow string in the
// user's code page.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A read that did not give what the file holds: an I/O error, or the file
// shrank below the size it had at open. The first one is kept.
struct ReadFailure {
    bool failed = false;
    uint64_t offset = 0;  // where the failed read started
    std::string reason;
};

// The HostIo comes first, so the module's HostIo* is this record.
struct FileHostIo {
    HostIo io{};
    std::FILE* file = nullptr;
    uint64_t size = 0;       // the file's size at open
    uint64_t bytesRead = 0;  // everything handed to the module, for diagnostics
    uint32_t reads = 0;
    // The last read gave nothing: the module now reads the end-of-input
    // value, which stands for no byte of the file.
    bool atEnd = false;
    ReadFailure failure;
};

// Opens the file for reading; false with the reason (strerror) otherwise.
bool OpenFileHostIo(const std::string& path, FileHostIo* io, std::string* error);
void CloseFileHostIo(FileHostIo* io);

// Positions a file at a 64-bit offset; false when it cannot.
bool SeekFile(std::FILE* file, uint64_t offset);
// The file's status change time (nanoseconds), which no tool sets back; 0
// where the system keeps none or the file cannot be asked.
int64_t StatusChangeTime(const std::string& path);

}  // namespace ewp4host
