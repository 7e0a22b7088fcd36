/*
 * Holds one bearer token and checks Authorization values against it. Load keeps the trimmed first
 * line of a file in token_; Allows takes the scheme off the header's value and has
 * ConstantTimeEqual compare the rest with token_. While token_ is empty, Allows accepts every
 * call.
 */
#include "host/service/auth.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ewp4service {

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // Every byte of the longer one is looked at, whatever differs first.
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    // Different lengths must count here: the loop pads the shorter one with zeros, which alone
    // would make "a" equal to "a" plus a zero byte.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

bool BearerAuth::Load(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "--token-file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n' && line.size() < 4096;)
        line.push_back(static_cast<char>(c));
    std::fclose(file);
    const char* blanks = " \t\r";
    const size_t first = line.find_first_not_of(blanks);
    // For "  abc \r" the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // are kept.
    token_ = first == std::string::npos
                 ? ""
                 : line.substr(first, line.find_last_not_of(blanks) - first + 1);
    if (token_.empty()) {
        *error = "--token-file " + path + ": its first line holds no token";
        return false;
    }
    return true;
}

bool BearerAuth::Allows(const char* authorization) const {
    if (token_.empty()) return true;
    if (authorization == nullptr) return false;
    std::string_view value = authorization;
    constexpr std::string_view kScheme = "Bearer ";
    if (value.size() < kScheme.size() || value.substr(0, kScheme.size()) != kScheme) return false;
    return ConstantTimeEqual(value.substr(kScheme.size()), token_);
}

}  // namespace ewp4service
