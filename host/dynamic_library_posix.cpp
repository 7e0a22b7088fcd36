/*
 * Loads libraries with dlopen; RTLD_NOW makes an unresolved function symbol fail at loading, not
 * at its first call.
 */
#include <dlfcn.h>

#include "host/dynamic_library.h"

bool OpenDynamicLibrary(const std::string& path, DynamicLibrary* library) {
    library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle != nullptr) return true;
    // Read once and kept, because dlerror clears its message and would then return null.
    const char* why = dlerror();
    library->error = why != nullptr ? why : "cannot load " + path;
    return false;
}

void* FindLibrarySymbol(const DynamicLibrary& library, const char* name) {
    return dlsym(library.handle, name);
}

void CloseDynamicLibrary(DynamicLibrary* library) {
    if (library->handle != nullptr) dlclose(library->handle);
    library->handle = nullptr;
}
