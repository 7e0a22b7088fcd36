/*
 * Runs one document held in memory through the conversion core, and reports the result as an
 * Outcome. Both entry points wrap the same bytes and name as an input and write to the caller's
 * sink: one the converted document, the other a line of JSON. Naming the output is separate and
 * works on the file name alone.
 */
#include "host/service/document_conversion.h"

#include <new>

#include "host/convert_document.h"
#include "host/document_info.h"
#include "host/field_time.h"
#include "host/input.h"

namespace ewp4service {
using namespace ewp4host;

Outcome ConvertDocument(const Module& module, const DocumentRequest& request, ByteSink* out) {
    ConversionRequest conversion;
    conversion.format = request.format;
    conversion.range = request.options.range;
    std::string why;
    const FieldMode mode = request.options.placeholders ? FieldMode::Placeholder : FieldMode::Now;
    // Settled before anything is written, so a failure here leaves the sink untouched.
    if (!SetFieldTimeFromEnvironment(mode, &conversion.render, &why))
        return Outcome::Failed(Outcome::Failure::None, why);
    return ConvertInput(module, Input::Memory(request.document, request.name), conversion, *out);
}

namespace {

Outcome Describe(const Module& module, const DocumentRequest& request, ByteSink* out) {
    const DocumentInfo info =
        GatherDocumentInfo(module, Input::Memory(request.document, request.name));
    // Written before the status is examined, so a damaged or refused document still yields its
    // JSON.
    out->Write(DocumentInfoJson(info) + "\n");
    switch (info.status) {
        case DocumentInfo::Status::Damaged:
            return Outcome::DamagedAt(info.damage.value_or(Damage{}));
        case DocumentInfo::Status::Refused:
        case DocumentInfo::Status::Error: return Outcome::Refused(info.reason);
        case DocumentInfo::Status::Document: break;
    }
    return Outcome::Converted();
}

}  // namespace

Outcome DescribeDocument(const Module& module, const DocumentRequest& request, ByteSink* out) {
    try {
        return Describe(module, request, out);
    } catch (const std::bad_alloc&) {
        return Outcome::Failed(Outcome::Failure::NoMemory, "out of memory");
    }
}

std::string OutputName(const std::string& documentName, const FormatEntry& format) {
    const size_t dot = documentName.rfind('.');
    // A dot in first place starts no extension: "a.b.ewp" gives "a.b", but ".ewp" stays whole.
    const std::string stem =
        dot == std::string::npos || dot == 0 ? documentName : documentName.substr(0, dot);
    return stem + std::string(format.extension);
}

}  // namespace ewp4service
