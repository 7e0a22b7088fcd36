/*
 * Takes the executable's directory from its module file name, and tests a stream's descriptor for
 * a console or other character device.
 */
#include <io.h>
#include <windows.h>

#include <string>

#include "host/host_process.h"

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off.
    if (length == 0 || length >= MAX_PATH) return {};
    std::string full(path, length);
    size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }
