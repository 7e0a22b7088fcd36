/*
 * Sends text to standard output and remembers the first failure for the whole process. Every
 * function works on one shared state under its mutex, and once an error is noted, each later write
 * or flush reports false.
 */
#include "host/cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ewp4cli {
namespace {

struct State {
    std::mutex mutex;
    int firstError = 0;  // errno of the first failure; -1 when it gave none
};

State& Out() {
    static State state;
    return state;
}

bool Flush(State& out) {
    // Cleared first, so that an old errno is not taken for the reason. An error flag left by an
    // earlier printf may come without one, and is then noted as -1.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (out.firstError == 0) out.firstError = errno != 0 ? errno : -1;
    }
    return out.firstError == 0;
}

}  // namespace

bool PutStandardOutput(std::string_view text) {
    State& out = Out();
    std::lock_guard<std::mutex> lock(out.mutex);
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && out.firstError == 0)
        out.firstError = errno != 0 ? errno : -1;
    return out.firstError == 0;
}

bool WriteStandardOutput(std::string_view text) {
    // The mutex is not recursive, so each of the two calls takes and releases it by itself.
    PutStandardOutput(text);
    return FlushStandardOutput();
}

bool FlushStandardOutput() {
    State& out = Out();
    std::lock_guard<std::mutex> lock(out.mutex);
    return Flush(out);
}

bool FinishStandardOutput(std::string* reason) {
    State& out = Out();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (Flush(out)) return true;
    *reason = out.firstError > 0 ? std::strerror(out.firstError) : "write failed";
    return false;
}

void ReportStandardOutputFailure(const std::string& reason) {
    std::fprintf(stderr, "ewp4: standard output: %s\n", reason.c_str());
}

}  // namespace ewp4cli
