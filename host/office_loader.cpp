// Loading the office writers' library and registering its writers.
#include <mutex>

#include "host/dynamic_library.h"
#include "host/office_writers.h"
#include "host/plugin_library.h"

namespace ewp4host {
namespace {
// What LoadOfficeWriters guards with its mutex. RegisterFromLibrary writes `registered` while that
// lock is already held further up the call, so it must not lock again: std::mutex is not
// recursive.
struct Loaded {
    std::mutex mutex;
    DynamicLibrary library;               // kept loaded for the life of the program
    bool registered[2] = {false, false};  // Docx, Odt: the library gave them
};

Loaded& Library() {
    static Loaded loaded;
    return loaded;
}

int SlotOf(Format format) { return format == Format::Docx ? 0 : format == Format::Odt ? 1 : -1; }

void RegisterFromLibrary(Format format, WriterFactory factory) {
    RegisterWriter(format, factory);
    if (const int slot = SlotOf(format); slot >= 0) Library().registered[slot] = true;
}

bool LoadFrom(const std::string& path, std::string* error) {
    Loaded& loaded = Library();
    // An open handle is reused whatever `path` says, so after a first successful open a second
    // call only looks up the entry again.
    if (loaded.library.handle == nullptr && !OpenDynamicLibrary(path, &loaded.library)) {
        *error = loaded.library.error;
        return false;
    }
    auto entry = reinterpret_cast<Ewp4RegisterOfficeWritersFn>(
        FindLibrarySymbol(loaded.library, kOfficeWriterEntry));
    if (entry == nullptr) {
        *error = path + " has no " + kOfficeWriterEntry;
        return false;
    }
    // The library calls back into RegisterFromLibrary during this call, once for each format it
    // offers.
    entry(RegisterFromLibrary);
    return true;
}

#if defined(EWP4_OFFICE_LIBRARY)
std::unique_ptr<FormatWriter> OnDemand(Format format, ByteSink* out, const RenderOptions& options,
                                       std::string* error) {
    static std::once_flag once;
    static bool loaded = false;
    static std::string why;
    // One attempt for the whole process: when it returns false, `why` is kept and every later
    // request fails with the same reason.
    std::call_once(once, [] { loaded = LoadOfficeWriters("", &why); });
    if (!loaded) {
        *error = "the DOCX and ODT writers cannot be loaded: " + why;
        return nullptr;
    }
    // Without this check MakeWriter could find this on-demand factory still in the table and come
    // straight back here.
    if (!Library().registered[SlotOf(format)]) {
        *error = std::string(kOfficeWritersFileName) + " has no " +
                 std::string(EntryOf(format).name) + " writer";
        return nullptr;
    }
    return MakeWriter(format, out, options, error);
}

std::unique_ptr<FormatWriter> DocxOnDemand(ByteSink* out, const RenderOptions& options,
                                           std::string* error) {
    return OnDemand(Format::Docx, out, options, error);
}
std::unique_ptr<FormatWriter> OdtOnDemand(ByteSink* out, const RenderOptions& options,
                                          std::string* error) {
    return OnDemand(Format::Odt, out, options, error);
}
#endif

}  // namespace

bool LoadOfficeWriters(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(Library().mutex);
    if (!path.empty()) return LoadFrom(path, error);
    Loaded& loaded = Library();
    if (loaded.library.handle == nullptr &&
        !OpenPluginLibrary(kOfficeWritersFileName, &loaded.library, error))
        return false;
    // The handle is set by now, so LoadFrom opens nothing; the file name only serves its message
    // about a missing entry.
    return LoadFrom(kOfficeWritersFileName, error);
}

void RegisterOfficeWritersOnDemand() {
#if defined(EWP4_OFFICE_LIBRARY)
    RegisterWriter(Format::Docx, DocxOnDemand);
    RegisterWriter(Format::Odt, OdtOnDemand);
#endif
}

}  // namespace ewp4host
