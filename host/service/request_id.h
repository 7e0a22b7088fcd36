// The X-Request-Id of a request: the caller's when it is a sane one, else
// one made here; echoed in the response and the access log.
#pragma once

#include <string>

namespace ewp4service {

// The given id when it is 1-128 characters of letters, digits and -_.:
// (nothing that could forge a log line or a header), else a new one.
std::string RequestIdOf(const char* given);

}  // namespace ewp4service
