// The converter's DOCX and ODT writers, taken from their own library on
// first use (host/office_writers.h). These definitions stand in for the
// host library's own, so the program does not link libzip and libxml2.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "host/dynamic_library.h"
#include "host/host_process.h"
#include "host/office_writers.h"

namespace ewp4host {
namespace {

// Beside the converter (the build tree), then in the installed library folder.
Ewp4MakeOfficeWriterFn LoadEntry() {
    namespace fs = std::filesystem;
    const fs::path dir = ExecutableDirectory();
    std::string why = std::string(kOfficeWritersFileName) + " not found beside ewp4 or in ../" +
                      EWP4_INSTALL_LIBDIR;
    for (const fs::path& candidate : {dir / kOfficeWritersFileName,
                                      dir / ".." / EWP4_INSTALL_LIBDIR / kOfficeWritersFileName}) {
        std::error_code ignored;
        if (dir.empty() || !fs::exists(candidate, ignored)) continue;
        static DynamicLibrary library;  // kept loaded for the life of the program
        if (!OpenDynamicLibrary(candidate.string(), &library)) {
            why = library.error;
            break;
        }
        if (auto entry = reinterpret_cast<Ewp4MakeOfficeWriterFn>(
                FindLibrarySymbol(library, kOfficeWriterEntry)))
            return entry;
        why = candidate.string() + " has no " + kOfficeWriterEntry;
        break;
    }
    std::fprintf(stderr, "ewp4: the DOCX and ODT writers cannot be loaded: %s\n", why.c_str());
    return nullptr;
}

std::unique_ptr<FormatWriter> MakeOfficeWriter(Format format, ByteSink* out,
                                               const RenderOptions& options) {
    static std::once_flag once;
    static Ewp4MakeOfficeWriterFn entry = nullptr;
    std::call_once(once, [] { entry = LoadEntry(); });
    return std::unique_ptr<FormatWriter>(entry != nullptr ? entry(format, out, &options) : nullptr);
}

}  // namespace

std::unique_ptr<FormatWriter> MakeDocxWriter(ByteSink* out, const RenderOptions& options) {
    return MakeOfficeWriter(Format::Docx, out, options);
}
std::unique_ptr<FormatWriter> MakeOdtWriter(ByteSink* out, const RenderOptions& options) {
    return MakeOfficeWriter(Format::Odt, out, options);
}

}  // namespace ewp4host
