/*
 * Turns an ADDRESS:PORT text into a listening TCP socket in two steps. parse_listen_address checks
 * only the form, without looking the host up, and listen_on resolves it and takes the first
 * address that can be bound. Neither says why it failed: the result is just empty or invalid.
 */
#include "dnslist/listd/listen_address.h"

#include <netdb.h>
#include <sys/socket.h>

std::optional<listen_address> parse_listen_address(const std::string& text) {
    // The last colon separates the port: "[::1]:8053" splits at index 5 into "[::1]" and "8053".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
        text.size() - colon - 1 > 5) {
        return std::nullopt;
    }
    listen_address address;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        // At most five digits get here, so the value stays within 99999 and cannot overflow before
        // the range check.
        address.port = address.port * 10 + (text[i] - '0');
    }
    if (address.port > 65535) {
        return std::nullopt;
    }
    address.host = text.substr(0, colon);
    if (address.host.front() == '[') {
        if (address.host.size() < 3 || address.host.back() != ']') {
            return std::nullopt;
        }
        // Drops the brackets, which getaddrinfo does not accept: "[::1]" becomes "::1". "[]" was
        // refused above as too short.
        address.host = address.host.substr(1, address.host.size() - 2);
    } else if (address.host.find(':') != std::string::npos) {
        // An IPv6 address needs its brackets, or the port would be ambiguous.
        return std::nullopt;
    }
    return address;
}

file_descriptor listen_on(const listen_address& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
        0) {
        return {};
    }
    file_descriptor bound;
    for (const addrinfo* candidate = found; candidate != nullptr && !bound.valid();
         candidate = candidate->ai_next) {
        file_descriptor fd(
            ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, 0));
        if (!fd.valid()) {
            continue;
        }
        // Lets a restarted service bind its port while connections of the previous run are still
        // in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The kernel's whole backlog: a burst of connections waits there
        // rather than being refused.
        if (::bind(fd.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 &&
            ::listen(fd.get(), SOMAXCONN) == 0) {
            // A valid bound ends the loop, so later addresses of the host are not tried.
            bound = std::move(fd);
        }
    }
    ::freeaddrinfo(found);
    return bound;
}
