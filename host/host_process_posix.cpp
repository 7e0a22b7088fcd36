/*
 * Finds the executable's directory through the /proc/self/exe link, and tests a stream's
 * descriptor for a terminal.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "host/host_process.h"

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the returned length bounds the string.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string full(path, static_cast<size_t>(length));
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
