#include "testing/loopback_dns.h"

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
    std::vector<std::uint8_t> query = {static_cast<std::uint8_t>(id >> 8),
                                       static_cast<std::uint8_t>(id),
                                       0x01,
                                       0x00,
                                       0,
                                       1,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0};
    std::size_t start = 0;
    while (start < name.size()) {
        auto dot = name.find('.', start);
        if (dot == std::string::npos) {
            dot = name.size();
        }
        query.push_back(static_cast<std::uint8_t>(dot - start));
        query.insert(query.end(), name.begin() + static_cast<long>(start),
                     name.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    query.push_back(0);
    query.insert(query.end(),
                 {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1});
    return query;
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
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) == 0 &&
        ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) == 1) {
            std::vector<std::uint8_t> buffer(4096);
            const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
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
    return ntohs(reinterpret_cast<const sockaddr_in&>(local.storage).sin_port);
}
