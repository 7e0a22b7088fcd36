// Loading a dynamic library by path and finding its symbols: used by the
// reference host and the tests, never by the module itself.
#pragma once

#include <string>

struct DynamicLibrary {
    void* handle = nullptr;
    std::string error;  // why the last open failed
};

// False (with error set) when the library cannot be loaded.
bool OpenDynamicLibrary(const std::string& path, DynamicLibrary* library);
void* FindLibrarySymbol(const DynamicLibrary& library, const char* name);
void CloseDynamicLibrary(DynamicLibrary* library);
