/*
 * Looks for a library in two places relative to the executable's own folder, so the current
 * directory plays no part.
 */
#include "host/plugin_library.h"

#include <filesystem>

#include "host/host_process.h"

namespace ewp4host {
namespace fs = std::filesystem;

bool OpenPluginLibrary(const char* fileName, DynamicLibrary* library, std::string* error) {
    const fs::path dir = ExecutableDirectory();
    for (const fs::path& candidate :
         {dir / fileName, dir / ".." / EWP4_INSTALL_LIBDIR / fileName}) {
        std::error_code ignored;
        if (dir.empty() || !fs::exists(candidate, ignored)) continue;
        // The first candidate that exists decides: if it fails to load, its error is returned and
        // the second is not tried.
        if (OpenDynamicLibrary(candidate.string(), library)) return true;
        *error = library->error;
        return false;
    }
    *error =
        std::string(fileName) + " not found beside the program or in ../" + EWP4_INSTALL_LIBDIR;
    return false;
}

}  // namespace ewp4host
