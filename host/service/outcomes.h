// How a request's outcome is said in HTTP: the status, the headers and, for
// anything but a delivered conversion, a JSON body with the reason.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/damage.h"
#include "host/service/document_conversion.h"

namespace ewp4service {

// Carries the damage of a document converted as far as it goes: the words
// of the converter's warning. A streamed output gets it as a trailer.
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

// Whether the outcome's output is delivered (200): converted, or damaged.
bool Delivered(const ConversionOutcome& outcome);

// The reply of an outcome that delivers nothing.
Reply FailureReply(const ConversionOutcome& outcome);

// The damage as a header value: the converter's warning, on one line.
std::string DamageHeaderValue(const ewp4host::Damage& damage);

// attachment; filename="..." (ASCII) and filename*=UTF-8''... (the name itself)
std::string ContentDisposition(const std::string& fileName);

}  // namespace ewp4service
