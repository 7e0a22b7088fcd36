/*
 * Opens the service's library, finds its entry by name and hands it the arguments unchanged;
 * either step failing gives 2.
 */
#include <cstdio>
#include <string>

#include "host/plugin_library.h"
#include "host/service_library.h"

namespace ewp4host {

int ServeFromLibrary(int argc, char** argv) {
    constexpr int kUsage = 2;
    DynamicLibrary library;  // kept loaded until the program ends
    std::string error;
    if (!OpenPluginLibrary(kServiceFileName, &library, &error)) {
        std::fprintf(stderr, "ewp4 serve: the service cannot be loaded: %s\n", error.c_str());
        return kUsage;
    }
    // The cast is unchecked: the type must match the library's extern "C" definition.
    auto serve = reinterpret_cast<Ewp4ServeFn>(FindLibrarySymbol(library, kServiceEntry));
    if (serve == nullptr) {
        std::fprintf(stderr, "ewp4 serve: %s has no %s\n", kServiceFileName, kServiceEntry);
        return kUsage;
    }
    return serve(argc, argv);
}

}  // namespace ewp4host
