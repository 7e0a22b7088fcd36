// Which endpoint a request is for.
#pragma once

#include <string>
#include <string_view>

#include "host/formats.h"

namespace ewp4service {

enum class Endpoint { Convert, Info, Health, Metrics, NotFound };

struct Route {
    Endpoint endpoint = Endpoint::NotFound;
    const ewp4host::FormatEntry* format = nullptr;  // Convert
    bool methodAllowed = false;
    const char* allow = "";  // the method it takes, for 405
    // The metrics label: one of a fixed set, whatever the path.
    std::string label = "other";
    bool takesBody() const { return endpoint == Endpoint::Convert || endpoint == Endpoint::Info; }
};

Route RouteOf(std::string_view method, std::string_view path);

}  // namespace ewp4service
