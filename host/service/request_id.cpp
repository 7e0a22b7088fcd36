#include "host/service/request_id.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

namespace ewp4service {
namespace {

bool Sane(const char* id) {
    const size_t length = std::strlen(id);
    if (length == 0 || length > 128) return false;
    for (const char* c = id; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr("-_.:", *c) == nullptr)
            return false;
    return true;
}

// A random prefix for this process and a counter: unique without a lock.
std::string Made() {
    static const unsigned long long prefix = [] {
        std::random_device random;
        return (static_cast<unsigned long long>(random()) << 32) | random();
    }();
    static std::atomic<unsigned long long> counter{0};
    char id[40];
    std::snprintf(id, sizeof id, "%016llx-%llu", prefix, counter.fetch_add(1) + 1);
    return id;
}

}  // namespace

std::string RequestIdOf(const char* given) {
    return given != nullptr && Sane(given) ? given : Made();
}

}  // namespace ewp4service
