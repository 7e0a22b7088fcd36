// One line per request on standard error or in a file that SIGHUP reopens
// (so the file can be rotated under the running service).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace ewp4service {

struct AccessRecord {
    std::string requestId;
    std::string client;
    std::string method;
    std::string path;
    unsigned status = 0;
    unsigned long long bytesIn = 0;
    unsigned long long bytesOut = 0;
    double milliseconds = 0;
};

class AccessLog {
public:
    AccessLog() = default;
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;
    ~AccessLog();

    // An empty path logs to standard error.
    bool Open(const std::string& path, std::string* error);
    // Opens the file again under its name; keeps the old one when it cannot.
    void Reopen();
    void Write(const AccessRecord& record);
    // A line of the service's own (start, stop, a failure to reopen).
    void Note(const std::string& message);

private:
    void Line(const std::string& line);

    std::mutex mutex_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Control characters and non-ASCII bytes as \xHH, so a path cannot forge a line.
std::string Printable(const std::string& text);

}  // namespace ewp4service
