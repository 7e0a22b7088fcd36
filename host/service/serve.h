// `ewp4 serve`: the converter as a long-running HTTP service.
#pragma once

namespace ewp4service {

// Runs until SIGTERM or SIGINT; the exit code (0 after a clean stop).
int Serve(int argc, char** argv);

}  // namespace ewp4service
