// Where the service listens, and whether that is the loopback address.
#pragma once

#include <sys/socket.h>

#include <string>

namespace ewp4service {

struct ListenAddress {
    sockaddr_storage address{};
    bool ipv6 = false;
    bool loopback = false;
};

// "127.0.0.1:8404", "[::1]:8404", "localhost:8404", "0.0.0.0:8404";
// false with the reason when it is not an address and port.
bool ResolveListenAddress(const std::string& text, ListenAddress* out, std::string* error);

// "127.0.0.1:8404" of the bound address and the port actually taken.
std::string AddressText(const ListenAddress& address, unsigned port);

}  // namespace ewp4service
