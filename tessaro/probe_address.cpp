#include "tessaro/probe_address.h"

#include "tessaro/probe_config.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

bool acceptable_result(const addrinfo& result) {
    if (result.ai_family == AF_INET) {
        const auto address =
            ntohl(reinterpret_cast<const sockaddr_in*>(result.ai_addr)->sin_addr.s_addr);
        return address != INADDR_LOOPBACK && address != INADDR_BROADCAST;
    }
    if (result.ai_family == AF_INET6) {
        // Mirrors the IPv4 rule: a resolved name must not point at this host
        // or at nothing.
        const auto& address = reinterpret_cast<const sockaddr_in6*>(result.ai_addr)->sin6_addr;
        return !IN6_IS_ADDR_LOOPBACK(&address) && !IN6_IS_ADDR_UNSPECIFIED(&address);
    }
    return false;
}

} // namespace

int resolve_host(const std::string& host, sa_family_t family,
                 std::optional<sockaddr_storage>& found) {
    addrinfo hints{};
    hints.ai_family = family;
    addrinfo* results = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &results);
    if (error != 0) {
        return error;
    }
    if (results == nullptr) {
        return EAI_NONAME;
    }
    for (const addrinfo* result = results; result != nullptr; result = result->ai_next) {
        if (acceptable_result(*result)) {
            sockaddr_storage address{};
            std::memcpy(&address, result->ai_addr,
                        std::min<std::size_t>(result->ai_addrlen, sizeof address));
            set_socket_address_port(address, 0);
            found = address;
            break;
        }
    }
    freeaddrinfo(results);
    return 0;
}

std::string address_text(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
        for (char* c = text; *c != '\0'; ++c) {
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
    } else {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    }
    return text;
}

void* address_bytes(sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) {
        return &reinterpret_cast<sockaddr_in6&>(address).sin6_addr;
    }
    return &reinterpret_cast<sockaddr_in&>(address).sin_addr;
}

int normalise_address_text(std::string_view text, sa_family_t family, void* address,
                           int& error_code) {
    std::string copy(text);
    if (family == AF_INET) {
        const auto dots = std::count(copy.begin(), copy.end(), '.');
        while (copy.size() >= 2 && copy[0] == '0' && copy[1] != '.') {
            copy.erase(0, 1);
        }
        const auto replace_first = [&copy](std::string_view what, std::string_view with) {
            const auto at = copy.find(what);
            if (at == std::string::npos) {
                return false;
            }
            copy.replace(at, what.size(), with);
            return true;
        };
        if (dots == 0) {
            copy = "0.0.0." + std::string(text);
        } else if (dots == 1) {
            replace_first(".", ".0.0.");
        } else if (dots == 2) {
            replace_first(".", ".0.");
        }
        while (replace_first(".00", ".")) {
        }
        while (replace_first(".0", ".")) {
        }
        while (replace_first("..", ".0.")) {
        }
        if (!copy.empty() && copy.back() == '.') {
            copy += '0';
        }
    } else {
        const auto colons = std::count(copy.begin(), copy.end(), ':');
        if (colons == 0) {
            copy = "::" + copy;
        } else if (colons == 1) {
            copy.replace(copy.find(':'), 1, "::");
        }
    }
    if (inet_pton(family, copy.c_str(), address) != 1) {
        error_code = EINVAL;
        return 1;
    }
    return 0;
}
