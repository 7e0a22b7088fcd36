// The DOCX and ODT writers as table entries, for a program or library
// linked with them (ewp4_host_office).
#include "host/office_linked.h"

namespace ewp4host {
namespace {

std::unique_ptr<FormatWriter> Docx(ByteSink* out, const RenderOptions& options, std::string*) {
    return MakeDocxWriter(out, options);
}
std::unique_ptr<FormatWriter> Odt(ByteSink* out, const RenderOptions& options, std::string*) {
    return MakeOdtWriter(out, options);
}

}  // namespace

void RegisterOfficeWritersWith(Ewp4RegisterWriterFn registerWriter) {
    registerWriter(Format::Docx, Docx);
    registerWriter(Format::Odt, Odt);
}

void RegisterLinkedOfficeWriters() { RegisterOfficeWritersWith(RegisterWriter); }

}  // namespace ewp4host
