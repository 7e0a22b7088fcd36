#include "host/service/document_conversion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "host/cli/field_time.h"
#include "host/conversion.h"
#include "host/document_info.h"
#include "host/memory_io.h"
#include "host/reading_index.h"
#include "host/session.h"

namespace ewp4service {
using namespace ewp4host;

namespace {

ConversionOutcome FromOpen(OpenStatus status, const std::string& why) {
    switch (status) {
        case OpenStatus::Ok: return {};
        case OpenStatus::NoMemory: return {ConversionOutcome::NoMemory, why};
        // In memory nothing is unreadable: what cannot be read is no document.
        case OpenStatus::Unreadable:
        case OpenStatus::Refused: return {ConversionOutcome::Refused, why};
    }
    return {ConversionOutcome::Refused, why};
}

ConversionOutcome Convert(const Module& module, const DocumentRequest& request, ByteSink* out) {
    MemoryHostIo io;
    OpenMemoryHostIo(reinterpret_cast<const uint8_t*>(request.document.data()),
                     request.document.size(), &io);
    Session session(module, nullptr);
    std::string why;
    if (OpenStatus status = session.Open(&io.io, io.end, &why); status != OpenStatus::Ok)
        return FromOpen(status, why);

    const QueryOptions& options = request.options;
    ReadingIndex index = options.rangeGiven ? ReadingIndex() : ReadingIndex::CountOnly();
    ConversionResult converted;
    if (request.format->trace) {
        converted = Trace(session, index, options.range, *out);
    } else {
        RenderOptions render;
        if (!options.placeholders) ewp4cli::FieldDateAndTime(&render.date, &render.time);
        render.title = request.name;
        std::unique_ptr<FormatWriter> writer = MakeWriter(request.format->format, out, render);
        if (!writer)
            return {ConversionOutcome::NoWriter, "this ewp4 has no writer for that format"};
        converted = ewp4host::Convert(session, index, options.range, *writer, *out);
    }
    if (converted.status == ConversionResult::OutOfRange)
        return {ConversionOutcome::OutOfRange, converted.error};
    if (converted.status == ConversionResult::WriteFailed)
        return {ConversionOutcome::Abandoned, converted.error};
    if (session.damaged()) return {ConversionOutcome::Damaged, "", session.damage()};
    return {};
}

// The info gatherer reads a file by name: an anonymous file in memory, never
// one on a disk.
ConversionOutcome Describe(const Module& module, const DocumentRequest& request, ByteSink* out) {
    const int fd = memfd_create("ewp4-info", MFD_CLOEXEC);
    if (fd < 0) return {ConversionOutcome::NoMemory, "no memory for the document"};
    size_t written = 0;
    while (written < request.document.size()) {
        const ssize_t n =
            write(fd, request.document.data() + written, request.document.size() - written);
        if (n <= 0) {
            close(fd);
            return {ConversionOutcome::NoMemory, "no memory for the document"};
        }
        written += static_cast<size_t>(n);
    }
    DocumentInfo info = GatherDocumentInfo(module, "/proc/self/fd/" + std::to_string(fd));
    close(fd);
    info.file = request.name;
    out->Write(DocumentInfoJson(info) + "\n");
    switch (info.status) {
        case DocumentInfo::Status::Damaged:
            return {ConversionOutcome::Damaged, "", info.damage.value_or(Damage{})};
        case DocumentInfo::Status::Refused:
        case DocumentInfo::Status::Error: return {ConversionOutcome::Refused, info.reason};
        case DocumentInfo::Status::Document: break;
    }
    return {};
}

}  // namespace

ConversionOutcome ConvertDocument(const Module& module, const DocumentRequest& request,
                                  ByteSink* out) {
    try {
        return Convert(module, request, out);
    } catch (const std::bad_alloc&) {
        return {ConversionOutcome::NoMemory, "out of memory"};
    }
}

ConversionOutcome DescribeDocument(const Module& module, const DocumentRequest& request,
                                   ByteSink* out) {
    try {
        return Describe(module, request, out);
    } catch (const std::bad_alloc&) {
        return {ConversionOutcome::NoMemory, "out of memory"};
    }
}

std::string OutputName(const std::string& documentName, const ServiceFormat& format) {
    const size_t dot = documentName.rfind('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? documentName : documentName.substr(0, dot);
    return stem + format.extension;
}

}  // namespace ewp4service
