#include "host/service/request_body.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ewp4service {
namespace {

// Room for a form's boundaries and part headers beyond the document.
constexpr uint64_t kFormOverhead = 64 * 1024;

bool IsForm(MHD_Connection* connection) {
    const char* type =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    constexpr const char* kForm = "multipart/form-data";
    return type != nullptr && strncasecmp(type, kForm, std::strlen(kForm)) == 0;
}

}  // namespace

uint64_t BodyLimit(MHD_Connection* connection, uint64_t documentLimit) {
    return IsForm(connection) ? documentLimit + kFormOverhead : documentLimit;
}

bool ClaimsMoreThan(MHD_Connection* connection, uint64_t limit) {
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length == nullptr) return false;
    uint64_t claimed = 0;
    const char* end = length + std::strlen(length);
    auto [at, ec] = std::from_chars(length, end, claimed);
    // A length too large to hold is more than any limit.
    return ec == std::errc::result_out_of_range || (ec == std::errc() && claimed > limit);
}

RequestBody::~RequestBody() {
    if (form_ != nullptr) MHD_destroy_post_processor(form_);
}

bool RequestBody::Start(MHD_Connection* connection, uint64_t limit, std::string* error) {
    limit_ = limit;
    // The claimed length (already checked against the limit) taken at once:
    // a growing string would hold up to twice the document while it grows.
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    uint64_t claimed = 0;
    if (length != nullptr &&
        std::from_chars(length, length + std::strlen(length), claimed).ec == std::errc())
        document_.reserve(static_cast<size_t>(std::min(claimed, limit)));
    if (!IsForm(connection)) return true;
    form_ = MHD_create_post_processor(connection, 64 * 1024, &RequestBody::Field, this);
    if (form_ == nullptr) {
        *error = "a multipart/form-data body needs a boundary in its Content-Type";
        return false;
    }
    return true;
}

RequestBody::State RequestBody::Take(const char* data, size_t size) {
    received_ += size;
    if (state_ != State::Reading) return state_;
    if (received_ > (form_ != nullptr ? limit_ + kFormOverhead : limit_)) {
        state_ = State::TooLarge;
    } else if (form_ == nullptr) {
        document_.append(data, size);
    } else if (MHD_post_process(form_, data, size) != MHD_YES && state_ == State::Reading) {
        state_ = State::Malformed;
    }
    if (state_ != State::Reading) document_ = std::string();
    return state_;
}

MHD_Result RequestBody::Field(void* cls, MHD_ValueKind, const char* key, const char* filename,
                              const char*, const char*, const char* data, uint64_t, size_t size) {
    auto* self = static_cast<RequestBody*>(cls);
    if (key == nullptr || std::strcmp(key, "file") != 0) return MHD_YES;
    if (!self->fileSeen_ && filename != nullptr) self->filename_ = filename;
    self->fileSeen_ = true;
    if (self->document_.size() + size > self->limit_) {
        self->state_ = State::TooLarge;
        return MHD_NO;
    }
    self->document_.append(data, size);
    return MHD_YES;
}

bool RequestBody::Finish(std::string* error) {
    if (form_ == nullptr) return true;
    const bool complete = MHD_destroy_post_processor(form_) == MHD_YES;
    form_ = nullptr;
    if (!complete) {
        *error = "the multipart/form-data body is cut short or malformed";
        return false;
    }
    if (!fileSeen_) {
        *error = "the multipart/form-data body has no 'file' field";
        return false;
    }
    return true;
}

}  // namespace ewp4service
