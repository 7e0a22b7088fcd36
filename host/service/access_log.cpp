/*
 * Builds timestamped log lines and puts them out one at a time: Write and Note compose a whole
 * line, and Line writes and flushes it under mutex_. Open must succeed before the first line,
 * since file_ starts out null. Reopen swaps file_ under the same mutex, so a line goes wholly to
 * the old file or to the new one.
 */
#include "host/service/access_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace ewp4service {
namespace {

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second: 1234567 ms leaves 567.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // A space is escaped too, as it separates the fields of a line: "/a b" becomes /a\x20b.
        // Escaping the backslash keeps a literal \x20 in the input distinct, as \x5cx20.
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

AccessLog::~AccessLog() {
    if (file_ != nullptr && file_ != stderr) std::fclose(file_);
}

bool AccessLog::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (path.empty()) {
        file_ = stderr;
        return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    if (file_ == nullptr) {
        *error = "--log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void AccessLog::Reopen() {
    if (path_.empty()) return;
    std::FILE* fresh = std::fopen(path_.c_str(), "a");
    if (fresh == nullptr) {
        // Note takes mutex_ itself, so it must be called before the lock below; std::mutex cannot
        // be locked twice by one thread.
        Note("cannot reopen the log " + path_ + ": " + std::strerror(errno) + "; keeping the old");
        return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    std::fclose(file_);
    file_ = fresh;
}

void AccessLog::Line(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}

void AccessLog::Write(const AccessRecord& r) {
    char figures[96];
    std::snprintf(figures, sizeof figures, " %u in=%llu out=%llu %.1fms", r.status, r.bytesIn,
                  r.bytesOut, r.milliseconds);
    Line(UtcNow() + " " + r.client + " " + Printable(r.method) + " " + Printable(r.path) + figures +
         " id=" + r.requestId + "\n");
}

void AccessLog::Note(const std::string& message) {
    Line(UtcNow() + " ewp4 serve: " + message + "\n");
}

}  // namespace ewp4service
