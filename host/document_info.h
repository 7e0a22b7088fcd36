// What `ewp4 info` tells of a file, gathered in one place for every front
// end: the converter's text and JSON, and the Python package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/census.h"
#include "host/input.h"
#include "host/module.h"
#include "host/session.h"

namespace ewp4host {

struct FontRowInfo {
    int row = 0;
    uint16_t font = 0;
    int16_t size = 0;
};

struct DocumentInfo {
    enum class Status { Document, Damaged, Refused, Error };
    std::string file;
    Status status = Status::Error;
    std::string reason;  // refused or error: why; damaged: what happened
    // The rest is known once the module has opened the file (open result:
    // also for a refused one) and read it to the end.
    std::string format;
    std::optional<int32_t> openResult;
    std::optional<uint32_t> textStart;
    std::optional<int32_t> fontTableRows;  // none when the document has no font table
    std::vector<FontRowInfo> fonts;        // the rows the module keeps
    std::optional<RecordCensus> records;
    std::optional<uint32_t> paragraphs;
    std::optional<uint32_t> pages;
    std::optional<Damage> damage;
};

const char* StatusName(DocumentInfo::Status status);

// Opens the input (a file or bytes in memory) through the module and reads
// it to the end; `file` is the input's name. An input found unreadable is
// an error with its reason.
DocumentInfo GatherDocumentInfo(const Module& module, const Input& input);
// The file `path`, named by its path.
DocumentInfo GatherDocumentInfo(const Module& module, const std::string& path);

// One JSON object on one line (no line break); the fields are documented
// in the README.
std::string DocumentInfoJson(const DocumentInfo& info);

}  // namespace ewp4host
