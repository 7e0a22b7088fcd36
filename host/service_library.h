// `ewp4 serve` lives in a library of its own: libmicrohttpd brings GnuTLS
// and a dozen more libraries, whose loading would cost every other command
// of the converter at start-up.
#pragma once

#include <string_view>

// The library's one entry: the service's main, given the converter's
// arguments (argv[1] is "serve"); its exit code.
using Ewp4ServeFn = int (*)(int argc, char** argv);
inline constexpr const char* kServiceEntry = "Ewp4Serve";
// The library's file name, beside the program or in the installed library folder.
inline constexpr const char* kServiceFileName = "libewp4_service.so";

namespace ewp4host {

inline bool IsServeCommand(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "serve";
}

// Loads the library and runs the service: its exit code, or 2 with the
// reason on standard error when the library cannot be loaded.
int ServeFromLibrary(int argc, char** argv);

}  // namespace ewp4host
