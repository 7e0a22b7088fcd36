/*
 * Finds the module's library, loads it and gathers its entry points into typed pointers.
 * ModuleCandidates lists the paths, LoadModuleFromCandidates picks one, and Module::Load opens it,
 * checks its exports and has TakeEntryPoints validate the table. The pointers are good only while
 * the library stays open, so every failure after opening goes through Close.
 */
#include "host/module.h"

#include <cstdlib>
#include <filesystem>

#include "host/export_names.h"
#include "host/host_process.h"

namespace ewp4host {
namespace {

// Entry numbers count from 1 and the table from 0, so entry 1 is read from table[0]. The cast is
// unchecked: the field passed as out must have the signature of that entry.
template <typename Fn>
void Take(void* const* table, int entry, Fn* out) {
    *out = reinterpret_cast<Fn>(table[entry - 1]);
}

}  // namespace

// The pointers are stored before anything is checked, so after a false return *api may be partly
// or wholly filled and must not be used; Load clears it through Close.
bool TakeEntryPoints(void* const* table, EntryPoints* api, std::string* error) {
    *api = EntryPoints{};
    Take(table, EWP4_ENTRY_STREAM_OPEN, &api->streamOpen);
    Take(table, EWP4_ENTRY_STREAM_SECTION, &api->streamSection);
    Take(table, EWP4_ENTRY_STREAM_READ, &api->streamRead);
    Take(table, EWP4_ENTRY_STREAM_TELL, &api->streamTell);
    Take(table, EWP4_ENTRY_STREAM_SEEK, &api->streamSeek);
    Take(table, EWP4_ENTRY_GET_INFO, &api->getInfo);
    Take(table, EWP4_ENTRY_GET_DATA, &api->getData);
    Take(table, EWP4_ENTRY_SET_DATA, &api->setData);
    Take(table, EWP4_ENTRY_LOCAL_UP, &api->localUp);
    Take(table, EWP4_ENTRY_LOCAL_DOWN, &api->localDown);
    Take(table, EWP4_ENTRY_ALLOC_PROC, &api->allocProc);
    Take(table, EWP4_ENTRY_FREE_PROC, &api->freeProc);
    Take(table, EWP4_ENTRY_SET_USER, &api->setUser);
    Take(table, EWP4_ENTRY_SET_SO_RTN, &api->setSoRtn);
    Take(table, EWP4_ENTRY_DUMMY, &api->dummy);
    Take(table, EWP4_ENTRY_DO_SPECIAL, &api->doSpecial);
    // This has to finish before getInfo is called below, since that pointer could itself be null.
    // Entries from EWP4_ENTRY_DUMMY_AGAIN on are checked too, even where no field holds them.
    for (int entry = EWP4_ENTRY_STREAM_OPEN; entry <= EWP4_ENTRY_DO_SPECIAL; ++entry) {
        if (entry > EWP4_ENTRY_DUMMY && entry < EWP4_ENTRY_DUMMY_AGAIN) continue;  // null
        if (table[entry - 1] == nullptr) {
            *error = "the entry table has no entry " + std::to_string(entry);
            return false;
        }
    }
    uint32_t marker = 0;
    if (api->getInfo(&marker, EWP4_QUERY_MARKER) != 1 || marker != EWP4_INFO_MARKER) {
        *error = "not the Enable Word Processor 4.x module (wrong identity marker)";
        return false;
    }
    // Starting from 0 lets the comparison catch a call that writes nothing, as its result is not
    // looked at.
    uint16_t saveBlockSize = 0;
    api->getInfo(&saveBlockSize, EWP4_QUERY_SAVE_BLOCK_SIZE);
    if (saveBlockSize != EWP4_SAVE_BLOCK_SIZE) {
        *error = "unexpected reading point size " + std::to_string(saveBlockSize);
        return false;
    }
    return true;
}

bool Module::Load(const std::string& path, std::string* error) {
    // Whatever was loaded before is dropped first, so a failed load leaves the module empty
    // instead of on the old library.
    Close();
    if (!OpenDynamicLibrary(path, &library_)) {
        *error = library_.error;
        return false;
    }
    for (const char* name : kModuleExportNames) {
        if (FindLibrarySymbol(library_, name) == nullptr) {
            *error = std::string("the library does not export ") + name;
            Close();
            return false;
        }
    }
    auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(FindLibrarySymbol(library_, "VwGetRtns"));
    // Zeroed so that a slot VwGetRtns does not fill reads as null and is reported by
    // TakeEntryPoints.
    void* table[EWP4_ENTRY_TABLE_SIZE] = {};
    getRtns(table, EWP4_INTERFACE_VERSION);
    if (!TakeEntryPoints(table, &api_, error)) {
        Close();
        return false;
    }
    saveBlockSize_ = EWP4_SAVE_BLOCK_SIZE;
    path_ = path;
    return true;
}

// Pointers copied from api() dangle after this, so callers must be done with them. Load and the
// destructor both call it, also when nothing is loaded.
void Module::Close() {
    CloseDynamicLibrary(&library_);
    api_ = EntryPoints{};
    path_.clear();
    saveBlockSize_ = 0;
}

const char* ModuleFileName() {
#if defined(_WIN32)
    return "ewp4.dll";
#else
    return "libewp4.so";
#endif
}

namespace {

// A path the user names is a file: relative to the working directory, never
// looked up on the library search path the way a bare name would be.
std::string UserPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be worked out, the path is passed on as given.
    return ec ? path : absolute.string();
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& explicitPath) {
    if (!explicitPath.empty()) return {UserPath(explicitPath)};
    std::vector<std::string> out;
    if (const char* env = std::getenv("EWP4_MODULE"); env != nullptr && *env != '\0') {
        // A set variable ends the search: as the sole candidate it is tried even if the file is
        // missing, so a wrong value gives an error rather than a silent fallback to another
        // module.
        out.push_back(UserPath(env));
        return out;
    }
    std::string dir = ExecutableDirectory();
    if (!dir.empty()) {
        namespace fs = std::filesystem;
        out.push_back((fs::path(dir) / ModuleFileName()).string());
        out.push_back((fs::path(dir) / ".." / EWP4_INSTALL_LIBDIR / ModuleFileName()).string());
    }
    return out;
}

bool LoadModuleFromCandidates(const std::vector<std::string>& candidates, Module* module,
                              std::string* error) {
    std::string looked;
    // With an error code, exists does not throw; a place that cannot be examined counts as absent.
    std::error_code ignored;
    for (const std::string& candidate : candidates) {
        // A search place without the file is passed over; a path named alone is tried.
        if (candidates.size() > 1 && !std::filesystem::exists(candidate, ignored)) {
            looked += (looked.empty() ? "" : ", ") + candidate;
            continue;
        }
        std::string why;
        if (module->Load(candidate, &why)) return true;
        // The loader's own message may name the file already.
        *error = why.rfind(candidate, 0) == 0 ? why : candidate + ": " + why;
        // A file that exists but fails to load stops the search, so its reason is not hidden by
        // later candidates.
        return false;
    }
    *error = std::string(ModuleFileName()) + " not found (looked at " +
             (looked.empty() ? std::string("nothing") : looked) +
             "); name it with --module or EWP4_MODULE";
    return false;
}

}  // namespace ewp4host
