#include "host/service/routing.h"

namespace ewp4service {

Route RouteOf(std::string_view method, std::string_view path) {
    Route route;
    constexpr std::string_view kConvert = "/convert/";
    auto expect = [&](Endpoint endpoint, const char* allowed, std::string label) {
        route.endpoint = endpoint;
        route.allow = allowed;
        route.methodAllowed = method == allowed || (method == "HEAD" && allowed[0] == 'G');
        route.label = std::move(label);
    };
    if (path.substr(0, kConvert.size()) == kConvert) {
        route.format = ewp4host::FormatNamed(path.substr(kConvert.size()));
        if (route.format != nullptr)
            expect(Endpoint::Convert, "POST", "/convert/" + std::string(route.format->name));
    } else if (path == "/info") {
        expect(Endpoint::Info, "POST", "/info");
    } else if (path == "/health") {
        expect(Endpoint::Health, "GET", "/health");
    } else if (path == "/metrics") {
        expect(Endpoint::Metrics, "GET", "/metrics");
    }
    return route;
}

}  // namespace ewp4service
