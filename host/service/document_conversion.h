// One request's document, held in memory, converted through the host
// library as the converter converts a file: what the service runs on its
// conversion threads.
#pragma once

#include <string>
#include <utility>

#include "host/damage.h"
#include "host/format_writer.h"
#include "host/module.h"
#include "host/service/formats.h"
#include "host/service/query_options.h"

namespace ewp4service {

struct ConversionOutcome {
    enum Kind { Converted, Damaged, Refused, OutOfRange, NoWriter, NoMemory, Abandoned, TimedOut };
    ConversionOutcome() = default;
    ConversionOutcome(Kind k, std::string why, ewp4host::Damage d = {})
        : kind(k), reason(std::move(why)), damage(std::move(d)) {}

    Kind kind = Converted;
    std::string reason;       // why, when not converted
    ewp4host::Damage damage;  // Damaged
};

struct DocumentRequest {
    const ServiceFormat* format = nullptr;  // null: what `info --json` tells
    std::string document;
    std::string name;  // the document's file name (its title; the output's name)
    QueryOptions options;
};

// Writes the conversion to `out` as it is read. Running out of memory is an
// outcome, not an exception.
ConversionOutcome ConvertDocument(const ewp4host::Module& module, const DocumentRequest& request,
                                  ewp4host::ByteSink* out);

// The `info --json` object of the document, with a line break.
ConversionOutcome DescribeDocument(const ewp4host::Module& module, const DocumentRequest& request,
                                   ewp4host::ByteSink* out);

// The output's file name: the document's name with the format's extension.
std::string OutputName(const std::string& documentName, const ServiceFormat& format);

}  // namespace ewp4service
