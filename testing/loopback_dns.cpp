/*
 * Sends one DNS query over UDP and collects one reply, and finds a port for a test server to bind.
 * Addresses come as text, and make_address turns them into a socket address whose family also
 * selects the socket, so IPv4 and IPv6 share one path. A malformed address or name throws, while a
 * failed or unanswered exchange gives an empty result.
 */
#include "testing/loopback_dns.h"

#include "probe/dns_query.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct socket_address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

socket_address make_address(const std::string& address, std::uint16_t port) {
    socket_address result;
    if (address.find(':') != std::string::npos) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(result.storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr) != 1) {
            throw std::runtime_error("not an address: " + address);
        }
        result.length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(result.storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &in4.sin_addr) != 1) {
            throw std::runtime_error("not an address: " + address);
        }
        result.length = sizeof in4;
    }
    return result;
}

} // namespace

std::vector<std::uint8_t> make_dns_query(const std::string& name, std::uint16_t id,
                                         std::uint16_t type) {
    auto query = build_dns_query(dns_question{name, type}, id);
    if (!query) {
        throw std::invalid_argument("no DNS name: " + name);
    }
    return std::move(*query);
}

std::optional<std::vector<std::uint8_t>> exchange_dns(const std::string& address,
                                                      std::uint16_t port,
                                                      const std::vector<std::uint8_t>& query,
                                                      std::chrono::milliseconds wait) {
    const auto peer = make_address(address, port);
    const int fd = ::socket(peer.storage.ss_family, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> answer;
    // Connecting a UDP socket sends nothing; it makes the kernel drop datagrams from other senders
    // and report a refused port on this socket.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) == 0 &&
        ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        pollfd ready{fd, POLLIN, 0};
        // poll also returns 1 for a pending error such as a refused port; recv then fails and
        // answer stays empty, possibly well before the wait is over.
        if (::poll(&ready, 1, static_cast<int>(wait.count())) == 1) {
            std::vector<std::uint8_t> buffer(4096);
            const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
            // An empty datagram counts as no answer, and one above 4096 bytes arrives cut to that
            // size.
            if (n > 0) {
                buffer.resize(static_cast<std::size_t>(n));
                answer = std::move(buffer);
            }
        }
    }
    ::close(fd);
    return answer;
}

std::uint16_t free_udp_port(const std::string& address) {
    // Binding to port 0 makes the kernel pick a free port, which getsockname then writes back into
    // local.
    auto local = make_address(address, 0);
    const int fd = ::socket(local.storage.ss_family, SOCK_DGRAM, 0);
    if (fd < 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no free UDP port on " + address);
    }
    ::close(fd);
    // The port is open to others again once the socket is closed, so callers must expect a later
    // bind to fail. Reading sin_port works for IPv6 too, as both structures keep the port at the
    // same offset.
    return ntohs(reinterpret_cast<const sockaddr_in&>(local.storage).sin_port);
}
