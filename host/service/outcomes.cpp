#include "host/service/outcomes.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/service/access_log.h"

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

bool Delivered(const ConversionOutcome& outcome) {
    return outcome.kind == ConversionOutcome::Converted ||
           outcome.kind == ConversionOutcome::Damaged;
}

Reply FailureReply(const ConversionOutcome& outcome) {
    switch (outcome.kind) {
        case ConversionOutcome::Converted:
        case ConversionOutcome::Damaged: break;
        case ConversionOutcome::Refused:
            return ErrorReply(422, "not an Enable 4.x document", outcome.reason);
        case ConversionOutcome::OutOfRange:
            return ErrorReply(422, "paragraphs out of range", outcome.reason);
        case ConversionOutcome::NoWriter:
            return ErrorReply(501, "format not available", outcome.reason);
        case ConversionOutcome::NoMemory: {
            Reply reply = ErrorReply(503, "out of memory", outcome.reason);
            reply.headers.push_back({"Retry-After", "1"});
            return reply;
        }
        case ConversionOutcome::TimedOut:
            return ErrorReply(504, "the conversion took longer than the timeout", outcome.reason);
        case ConversionOutcome::Abandoned:
            return ErrorReply(503, "the conversion was abandoned", outcome.reason);
    }
    return ErrorReply(503, "unexpected outcome");
}

std::string DamageHeaderValue(const ewp4host::Damage& damage) {
    std::string value = ewp4host::DamageWarning(damage);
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
