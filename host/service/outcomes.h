// How a request's outcome is said in HTTP: the status, the headers and, for
// anything but a delivered conversion, a JSON body with the reason.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/outcome.h"

namespace ewp4service {

// Carries the damage of a document converted as far as it goes, in the
// words of the converter's warning, and its offset. A streamed output gets
// them as trailers.
inline constexpr const char* kDamageHeader = "X-Ewp4-Damage";
inline constexpr const char* kDamageOffsetHeader = "X-Ewp4-Damage-Offset";

struct Reply {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": ..., "reason": ...}
Reply ErrorReply(unsigned status, const std::string& error, const std::string& reason = "");
// The same with Retry-After: busy, stopping, out of memory.
Reply RetryLater(const std::string& error, const std::string& reason = "");

// The reply of an outcome that delivers nothing: refused 422, out of range
// 422, no writer 501, no memory 503; nothing a request sends gives 500.
Reply FailureReply(const ewp4host::Outcome& outcome);

// A header value on one line, whatever the text holds.
std::string HeaderValue(const std::string& text);

// attachment; filename="..." (ASCII) and filename*=UTF-8''... (the name itself)
std::string ContentDisposition(const std::string& fileName);

}  // namespace ewp4service
