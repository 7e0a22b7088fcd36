// Who may call: a bearer token read once at start, compared in constant time.
#pragma once

#include <string>
#include <string_view>

namespace ewp4service {

class BearerAuth {
public:
    // Reads the token: the file's first line, without surrounding blanks.
    bool Load(const std::string& path, std::string* error);
    bool required() const { return !token_.empty(); }
    // Whether the Authorization header's value (null when absent) carries
    // the token; always true when none is required.
    bool Allows(const char* authorization) const;

private:
    std::string token_;
};

// Equal bytes, in a time that depends only on the lengths.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace ewp4service
