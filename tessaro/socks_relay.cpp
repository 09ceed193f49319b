#include "tessaro/socks_relay.h"

#include "probe/byte_reader.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// A message for the caller's stream; a caller without one hears nothing.
__attribute__((format(printf, 2, 3))) void report(std::FILE* messages, const char* format, ...) {
    if (messages == nullptr) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    std::vfprintf(messages, format, args);
    va_end(args);
}

constexpr std::uint8_t socks_version = 5;
constexpr std::uint8_t auth_version = 1;
constexpr std::uint8_t method_none = 0;
constexpr std::uint8_t method_username = 2;
constexpr std::uint8_t command_udp_associate = 3;
constexpr std::uint8_t atyp_ipv4 = 1;
constexpr std::uint8_t atyp_host_name = 3;
constexpr std::uint8_t atyp_ipv6 = 4;
constexpr std::size_t scratch_size = 4096;

// A socket of one family cannot connect to an address of the other. An IPv6
// socket reaches an IPv4 server through its mapped address instead, which
// keeps IPv6 targets usable through an IPv4 SOCKS server.
socklen_t address_for_socket(int socket_fd, const sockaddr_storage& address,
                             sockaddr_storage& usable) {
    usable = address;
    int domain = 0;
    socklen_t domain_length = sizeof domain;
    if (getsockopt(socket_fd, SOL_SOCKET, SO_DOMAIN, &domain, &domain_length) == 0 &&
        domain == AF_INET6 && address.ss_family == AF_INET) {
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, &address, sizeof ipv4);
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = ipv4.sin_port;
        mapped.sin6_addr.s6_addr[10] = 0xFF;
        mapped.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.sin6_addr.s6_addr[12], &ipv4.sin_addr, 4);
        usable = {};
        std::memcpy(&usable, &mapped, sizeof mapped);
        return sizeof mapped;
    }
    return usable.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void set_port(sockaddr_storage& address, std::uint16_t port_network) {
    if (address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = port_network;
    } else {
        reinterpret_cast<sockaddr_in&>(address).sin_port = port_network;
    }
}

bool set_timeouts(int socket_fd, int timeout_ms) {
    timeval limit{};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
    return setsockopt(socket_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// One side of the handshake on the control connection.
class control_channel {
public:
    control_channel(int socket_fd, std::FILE* messages) : fd(socket_fd), out(messages) {}

    bool send_all(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                report(out, "Send packet error, error code is %d.\n", sent < 0 ? errno : 0);
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads until at least `wanted` bytes of the reply are in, since a TCP
    // peer may hand a reply over in pieces. A reply that stops short is a
    // missing reply.
    std::optional<byte_reader> receive(std::size_t wanted) {
        received = 0;
        return receive_more(wanted);
    }

    // Completes a reply to `wanted` bytes when its first part said how long it is.
    std::optional<byte_reader> receive_more(std::size_t wanted) {
        while (received < wanted) {
            const ssize_t got = ::recv(fd, scratch.data() + received, scratch.size() - received, 0);
            if (got <= 0) {
                report(out, "SOCKS server receive error, error code is %d.\n", got < 0 ? errno : 0);
                return std::nullopt;
            }
            received += static_cast<std::size_t>(got);
        }
        return byte_reader(std::span<const std::uint8_t>(scratch.data(), received));
    }

private:
    int fd;
    std::FILE* out;
    std::array<std::uint8_t, scratch_size> scratch{};
    std::size_t received = 0;
};

bool authenticate(control_channel& channel, const socks_credentials& credentials,
                  std::FILE* messages) {
    if (credentials.username.size() > 255 || credentials.password.size() > 255) {
        report(messages, "Send packet error, error code is %d.\n", EMSGSIZE);
        return false;
    }
    // PLEN is always present, 0 for an empty password, as RFC 1929 has it.
    std::vector<std::uint8_t> request;
    request.reserve(3 + credentials.username.size() + credentials.password.size());
    request.push_back(auth_version);
    request.push_back(static_cast<std::uint8_t>(credentials.username.size()));
    request.insert(request.end(), credentials.username.begin(), credentials.username.end());
    request.push_back(static_cast<std::uint8_t>(credentials.password.size()));
    request.insert(request.end(), credentials.password.begin(), credentials.password.end());
    const bool sent = channel.send_all(request);
    std::fill(request.begin(), request.end(), std::uint8_t{0});
    if (!sent) {
        return false;
    }
    const auto reply = channel.receive(2);
    if (!reply) {
        return false;
    }
    if (*reply->u8(0) != auth_version || *reply->u8(1) != 0) {
        report(messages, "SOCKS server authentication error, error code is %u.\n",
               static_cast<unsigned>(*reply->u8(1)));
        return false;
    }
    return true;
}

// Returns BND.PORT in network order.
std::optional<std::uint16_t> request_association(control_channel& channel, int server_family,
                                                 int target_family, std::uint16_t local_port,
                                                 std::FILE* messages) {
    const bool ipv6_request = target_family == AF_INET6;
    std::array<std::uint8_t, 22> request{};
    request[0] = socks_version;
    request[1] = command_udp_associate;
    request[3] = ipv6_request ? atyp_ipv6 : atyp_ipv4;
    const std::size_t port_offset = ipv6_request ? 20 : 8;
    std::memcpy(&request[port_offset], &local_port, 2);
    if (!channel.send_all(std::span(request).first(port_offset + 2))) {
        return std::nullopt;
    }
    const auto head = channel.receive(4);
    if (!head) {
        return std::nullopt;
    }
    const std::uint8_t expected_atyp = server_family == AF_INET6 ? atyp_ipv6 : atyp_ipv4;
    if (*head->u8(0) != socks_version || *head->u8(1) != 0 || *head->u8(3) != expected_atyp) {
        report(messages, "%s", "SOCKS server reply message error.\n");
        return std::nullopt;
    }
    const std::size_t bound_port_offset = expected_atyp == atyp_ipv6 ? 20 : 8;
    const auto reply = channel.receive_more(bound_port_offset + 2);
    if (!reply) {
        return std::nullopt;
    }
    const auto bound = reply->bytes(bound_port_offset, 2);
    std::uint16_t port_network = 0;
    std::memcpy(&port_network, bound->data(), 2);
    return port_network;
}

} // namespace

int socks_associate(int control_socket, int udp_socket, const sockaddr* server,
                    socklen_t server_length, int target_family,
                    const socks_credentials& credentials, int timeout_ms, std::FILE* messages) {
    sockaddr_storage server_address{};
    std::memcpy(&server_address, server,
                std::min<std::size_t>(server_length, sizeof server_address));

    // The relay lives at the server's own address; connecting to it with port
    // 0 first makes the kernel pick the local address and port we announce.
    sockaddr_storage relay = server_address;
    set_port(relay, 0);
    sockaddr_storage usable{};
    socklen_t usable_length = address_for_socket(udp_socket, relay, usable);
    if (connect(udp_socket, reinterpret_cast<const sockaddr*>(&usable), usable_length) != 0) {
        report(messages, "Connecting error, error code is %d.\n", errno);
        return 1;
    }
    sockaddr_storage local{};
    socklen_t local_length = sizeof local;
    if (getsockname(udp_socket, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) {
        report(messages, "Connecting error, error code is %d.\n", errno);
        return 1;
    }
    const std::uint16_t local_port = local.ss_family == AF_INET6
                                         ? reinterpret_cast<const sockaddr_in6&>(local).sin6_port
                                         : reinterpret_cast<const sockaddr_in&>(local).sin_port;

    usable_length = address_for_socket(control_socket, server_address, usable);
    if (!set_timeouts(control_socket, timeout_ms) ||
        connect(control_socket, reinterpret_cast<const sockaddr*>(&usable), usable_length) != 0) {
        report(messages, "SOCKS server connecting error, error code is %d.\n", errno);
        return 1;
    }

    control_channel channel(control_socket, messages);
    static constexpr std::array<std::uint8_t, 4> greeting{socks_version, 2, method_none,
                                                          method_username};
    if (!channel.send_all(greeting)) {
        return 1;
    }
    const auto selection = channel.receive(2);
    if (!selection) {
        return 1;
    }
    if (*selection->u8(0) != socks_version) {
        report(messages, "%s", "SOCKS server selection error.\n");
        return 1;
    }
    const std::uint8_t method = *selection->u8(1);
    if (method == method_username) {
        if (!authenticate(channel, credentials, messages)) {
            return 1;
        }
    } else if (method != method_none) {
        report(messages, "%s", "SOCKS server require a not support authentication.\n");
        return 1;
    }

    const auto bound_port =
        request_association(channel, server_address.ss_family, target_family, local_port, messages);
    if (!bound_port) {
        return 1;
    }
    if (*bound_port != 0) {
        set_port(relay, *bound_port);
    }
    usable_length = address_for_socket(udp_socket, relay, usable);
    if (connect(udp_socket, reinterpret_cast<const sockaddr*>(&usable), usable_length) != 0) {
        report(messages, "Connecting error, error code is %d.\n", errno);
        return 1;
    }
    return 0;
}

std::optional<std::size_t> socks_wrap(std::span<std::uint8_t> buffer, std::size_t message_length,
                                      const socks_destination& destination, std::FILE* messages) {
    const sockaddr_storage* address = destination.address;
    const bool by_address =
        address != nullptr && (address->ss_family == AF_INET || address->ss_family == AF_INET6);
    std::size_t header_length = 0;
    if (by_address) {
        header_length = address->ss_family == AF_INET6 ? 22 : 10;
    } else {
        header_length = 7 + destination.host_name.size();
    }
    const bool name_usable =
        by_address || (!destination.host_name.empty() && destination.host_name.size() <= 255);
    if (!name_usable || message_length > buffer.size() ||
        header_length > buffer.size() - message_length) {
        report(messages, "%s", "Make SOCKS packet header error.\n");
        return std::nullopt;
    }
    std::memmove(buffer.data() + header_length, buffer.data(), message_length);
    std::memset(buffer.data(), 0, header_length);
    std::uint8_t* header = buffer.data();
    if (by_address && address->ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(*address);
        header[3] = atyp_ipv6;
        std::memcpy(header + 4, &ipv6.sin6_addr, 16);
        std::memcpy(header + 20, &ipv6.sin6_port, 2);
    } else if (by_address) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(*address);
        header[3] = atyp_ipv4;
        std::memcpy(header + 4, &ipv4.sin_addr, 4);
        std::memcpy(header + 8, &ipv4.sin_port, 2);
    } else {
        const std::size_t name_length = destination.host_name.size();
        header[3] = atyp_host_name;
        header[4] = static_cast<std::uint8_t>(name_length);
        std::memcpy(header + 5, destination.host_name.data(), name_length);
        std::memcpy(header + 5 + name_length, &destination.host_port_network, 2);
    }
    return message_length + header_length;
}

std::optional<std::size_t> socks_unwrap(std::span<std::uint8_t> datagram, std::FILE* messages) {
    const byte_reader reader(datagram);
    const auto reserved = reader.u16(0);
    const auto fragment = reader.u8(2);
    const auto atyp = reader.u8(3);
    std::size_t header_length = 0;
    if (reserved == 0 && fragment == 0) {
        if (atyp == atyp_ipv6) {
            header_length = 22;
        } else if (atyp == atyp_ipv4) {
            header_length = 10;
        } else if (const auto name_length = reader.u8(4); atyp == atyp_host_name && name_length) {
            // RFC 1928 lets a relay give the source as a host name.
            header_length = 4 + 1 + std::size_t{*name_length} + 2;
        }
    }
    // The header must be followed by at least one byte of message.
    if (datagram.size() <= header_length) {
        header_length = 0;
    }
    if (header_length == 0) {
        if (messages != nullptr) {
            report(messages, "%s", "SOCKS receive data format error.\n");
        }
        return std::nullopt;
    }
    const std::size_t length = datagram.size() - header_length;
    std::memmove(datagram.data(), datagram.data() + header_length, length);
    return length;
}
