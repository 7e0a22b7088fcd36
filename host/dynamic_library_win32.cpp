/*
 * Loads libraries with LoadLibraryA, which reads the path in the process's ANSI code page.
 */
#include <windows.h>

#include "host/dynamic_library.h"

bool OpenDynamicLibrary(const std::string& path, DynamicLibrary* library) {
    library->handle = LoadLibraryA(path.c_str());
    if (library->handle != nullptr) return true;
    library->error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void* FindLibrarySymbol(const DynamicLibrary& library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

// Clearing the handle makes a second close do nothing, so the library's reference is given up
// once.
void CloseDynamicLibrary(DynamicLibrary* library) {
    if (library->handle != nullptr) FreeLibrary(static_cast<HMODULE>(library->handle));
    library->handle = nullptr;
}
