// An in-memory HostIo for tests: serves a byte vector, logs every call the
// module makes, and can fail reads or seeks on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ewp4.h"

struct MemoryHostIo {
    HostIo io;  // first, so the module's HostIo* is this record

    std::vector<uint8_t> data;
    uint64_t position = 0;

    bool offers64 = true;         // slots 7 and 8 filled
    int32_t infoAnswer = 0;       // answer to IoGetInfo(24)
    int64_t failReadNumber = -1;  // the n-th read (from 0) fails; -1 never
    int64_t failSeekNumber = -1;  // the n-th seek (32 or 64 bit) fails
    bool failAllReads = false;
    bool logCalls = true;

    std::vector<std::string> log;  // "read 2048 -> 100", "seek 3", "tell -> 0", ...
    // Every entry of the log also here (a recorder's calls, say), when set.
    std::vector<std::string>* alsoLogTo = nullptr;
    uint64_t reads = 0, seeks = 0, tells = 0, infos = 0;
    uint64_t bytesServed = 0;
    // The last read failed or gave no byte: what the module takes now is
    // the end-of-input value, no byte of the document.
    bool lastReadGaveNothing = false;

    explicit MemoryHostIo(std::vector<uint8_t> bytes = {}, bool with64 = true);
    MemoryHostIo(const MemoryHostIo&) = delete;
    MemoryHostIo& operator=(const MemoryHostIo&) = delete;

    HostIo* host() { return &io; }
    void ClearLog() { log.clear(); }
};
