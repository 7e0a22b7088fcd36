// `ewp4 serve`: the converter as a long-running HTTP service.
#pragma once

#include <string_view>

namespace ewp4service {

inline bool IsServeCommand(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "serve";
}

// Runs until SIGTERM or SIGINT; the exit code (0 after a clean stop).
int Serve(int argc, char** argv);

}  // namespace ewp4service
