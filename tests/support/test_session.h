// One document opened through the module the way a host does it, with a
// recorder on every output routine.
#pragma once

#include <string>
#include <vector>

#include "document_builder.h"
#include "memory_host_io.h"
#include "module_api.h"
#include "recorder.h"

struct TestSession {
    ModuleApi api;
    MemoryHostIo io;
    Recorder rec;
    ProcBlock* block = nullptr;
    InputStream* stream = nullptr;
    FileIdRecord fileId{};

    explicit TestSession(Bytes document, const ModuleApi& moduleApi = LinkedApi(),
                         bool with64 = true);
    ~TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    int32_t Open();
    int32_t Section();
    int32_t Read();
    // Open and section, then read until -1 (or a cap on calls); returns
    // everything reported, the open's and section's calls included.
    std::vector<std::string> ReadAll(int maxReads = 10000);
};
