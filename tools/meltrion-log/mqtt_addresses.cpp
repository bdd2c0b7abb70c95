/*
 * Resolves a host with getaddrinfo() and turns each result into numeric text, dropping repeats by
 * a linear search that keeps the first.
 */
#include "tools/meltrion-log/mqtt_addresses.h"

#include <algorithm>

#include <netdb.h>
#include <sys/socket.h>

std::vector<std::string> brokerAddresses(const std::string &host, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With the socket type left open, the resolver may list one address several times, once per
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        error = "the host name cannot be looked up";
        return {};
    }
    std::vector<std::string> addresses;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
    freeaddrinfo(found);
    // A lookup can succeed and still leave nothing that converts to text, so this case sets its
    // own reason.
    if (addresses.empty())
        error = "the host name has no address";
    return addresses;
}
