#include "host/service/listen_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace ewp4service {

bool ResolveListenAddress(const std::string& text, ListenAddress* out, std::string* error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        *error = "--listen takes ADDRESS:PORT (got '" + text + "')";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
        *error = "--listen: '" + port + "' is no port (0-65535)";
        return false;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
        *error = "--listen: " + host + ": " + gai_strerror(code);
        return false;
    }
    std::memcpy(&out->address, found->ai_addr, found->ai_addrlen);
    out->ipv6 = found->ai_family == AF_INET6;
    if (out->ipv6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        out->loopback = IN6_IS_ADDR_LOOPBACK(&six->sin6_addr);
    } else {
        const auto* four = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        out->loopback = (ntohl(four->sin_addr.s_addr) >> 24) == 127;
    }
    freeaddrinfo(found);
    return true;
}

std::string AddressText(const ListenAddress& address, unsigned port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ipv6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address.address);
        inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(port);
    }
    const auto& four = reinterpret_cast<const sockaddr_in&>(address.address);
    inet_ntop(AF_INET, &four.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

}  // namespace ewp4service
