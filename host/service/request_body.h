// A request's document as it arrives: the body itself, or the `file` field
// of a multipart/form-data body (parsed by libmicrohttpd's post processor),
// never more than the limit.
#pragma once

#include <microhttpd.h>

#include <cstdint>
#include <string>

namespace ewp4service {

class RequestBody {
public:
    enum class State { Reading, TooLarge, Malformed };

    RequestBody() = default;
    RequestBody(const RequestBody&) = delete;
    RequestBody& operator=(const RequestBody&) = delete;
    ~RequestBody();

    // Before the first bytes: a form's body when the request's content type
    // is multipart/form-data. False with the reason when the form cannot be
    // parsed (no boundary, say).
    bool Start(MHD_Connection* connection, uint64_t limit, std::string* error);
    // Once refused (too large, malformed), what follows is only counted.
    State Take(const char* data, size_t size);
    // After the last bytes: false with the reason when the form was cut
    // short or had no `file` field.
    bool Finish(std::string* error);

    std::string& document() { return document_; }
    const std::string& filename() const { return filename_; }
    uint64_t received() const { return received_; }
    State state() const { return state_; }

private:
    static MHD_Result Field(void* self, MHD_ValueKind kind, const char* key, const char* filename,
                            const char* contentType, const char* encoding, const char* data,
                            uint64_t offset, size_t size);

    MHD_PostProcessor* form_ = nullptr;
    uint64_t limit_ = 0;
    uint64_t received_ = 0;
    State state_ = State::Reading;
    bool fileSeen_ = false;
    std::string document_;
    std::string filename_;
};

// Whether a Content-Length header claims more than the limit (a form's
// limit leaves room for its boundaries and headers).
bool ClaimsMoreThan(MHD_Connection* connection, uint64_t limit);

// The body limit of a request with that document limit.
uint64_t BodyLimit(MHD_Connection* connection, uint64_t documentLimit);

}  // namespace ewp4service
