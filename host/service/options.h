// The command line of `ewp4 serve`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ewp4service {

inline constexpr const char* kDefaultListen = "127.0.0.1:8404";

struct ServiceOptions {
    std::string listen = kDefaultListen;  // ADDRESS:PORT, [IPv6]:PORT; port 0: any free one
    unsigned threads = 0;                 // conversions at once; 0: one per core
    unsigned queue = 0;                   // conversions waiting for a thread; 0: 4 per thread
    uint64_t maxBody = 64ull << 20;       // bytes of a request body
    unsigned timeoutSeconds = 30;         // per request, and for idle connections
    unsigned maxConnections = 1024;
    std::string tokenFile;  // bearer token clients must send
    bool noAuth = false;    // a non-loopback address without a token, on purpose
    std::string logPath;    // access log; empty: standard error
    std::string modulePath;
};

// Parses the arguments after `serve`. Prints help or a usage error itself
// and returns the exit code when there is nothing more to do.
std::optional<int> ParseServiceCommandLine(int argc, char** argv, ServiceOptions* options);

// "123", "64K", "64M", "1G" (binary units); false when it is not one.
bool ParseSize(const std::string& text, uint64_t* bytes);

}  // namespace ewp4service
