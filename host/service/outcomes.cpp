#include "host/service/outcomes.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ewp4service {

Reply ErrorReply(unsigned status, const std::string& error, const std::string& reason) {
    nlohmann::json body = {{"error", error}};
    if (!reason.empty()) body["reason"] = reason;
    Reply reply;
    reply.status = status;
    // The reason may hold any bytes the module or a caller gave.
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return reply;
}

Reply RetryLater(const std::string& error, const std::string& reason) {
    Reply reply = ErrorReply(503, error, reason);
    reply.headers.push_back({"Retry-After", "1"});
    return reply;
}

Reply FailureReply(const ewp4host::Outcome& outcome) {
    using ewp4host::Outcome;
    if (outcome.kind == Outcome::Kind::Refused)
        return ErrorReply(422, "not an Enable 4.x document", outcome.reason);
    switch (outcome.failure) {
        case Outcome::Failure::OutOfRange:
            return ErrorReply(422, "paragraphs out of range", outcome.reason);
        case Outcome::Failure::Unreadable:
            return ErrorReply(422, "the document cannot be read", outcome.reason);
        case Outcome::Failure::NoWriter:
            return ErrorReply(501, "format not available", outcome.reason);
        case Outcome::Failure::NoMemory: return RetryLater("out of memory", outcome.reason);
        default: break;
    }
    // The output went nowhere (the client left) or the service is misset.
    return RetryLater("the conversion failed", outcome.reason);
}

std::string HeaderValue(const std::string& text) {
    std::string value = text;
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return value;
}

std::string ContentDisposition(const std::string& fileName) {
    std::string ascii, encoded;
    for (unsigned char c : fileName) {
        const bool plain = c > 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '%' && c != ';';
        ascii.push_back(plain ? static_cast<char>(c) : '_');
        if (std::isalnum(c) || (c != 0 && std::strchr("-._~", c) != nullptr)) {
            encoded.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace ewp4service
