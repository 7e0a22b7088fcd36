// One request's document, held in memory, converted by the conversion core
// (host/convert_document.h) as the converter converts a file: what the
// service runs on its conversion threads.
#pragma once

#include <string>

#include "host/format_writer.h"
#include "host/formats.h"
#include "host/module.h"
#include "host/outcome.h"
#include "host/service/query_options.h"

namespace ewp4service {

struct DocumentRequest {
    const ewp4host::FormatEntry* format = nullptr;  // null: what `info --json` tells
    std::string document;
    std::string name;  // the document's file name (its title; the output's name)
    QueryOptions options;
};

// Writes the conversion to `out` as it is read.
ewp4host::Outcome ConvertDocument(const ewp4host::Module& module, const DocumentRequest& request,
                                  ewp4host::ByteSink* out);

// The `info --json` object of the document, with a line break; the outcome
// says whether it is a sound, damaged or refused document.
ewp4host::Outcome DescribeDocument(const ewp4host::Module& module, const DocumentRequest& request,
                                   ewp4host::ByteSink* out);

// The output's file name: the document's name with the format's extension.
std::string OutputName(const std::string& documentName, const ewp4host::FormatEntry& format);

}  // namespace ewp4service
