#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <sys/socket.h>

// SOCKS version 5 relay for probe requests: one UDP association per request
// (RFC 1928) with optional username/password authentication (RFC 1929).
// Every message goes to the `messages` stream (none when it is null);
// credentials never do.

struct socks_credentials {
    // At most 255 bytes each, as the option parser enforces.
    std::string_view username;
    std::string_view password;
};

// Where the relay should forward a datagram: an address target (`address`
// with family AF_INET or AF_INET6, port included) or a host name that the
// SOCKS server resolves, sent with `host_port`.
struct socks_destination {
    const sockaddr_storage* address = nullptr;
    std::string_view host_name;
    std::uint16_t host_port_network = 0;
};

// Sets up the association of one request: learns the local port of
// `udp_socket`, authenticates on `control_socket`, asks for UDP ASSOCIATE and
// connects `udp_socket` to the relay. `target_family` chooses the address type
// of the request. The control connection's send and receive (and its connect)
// are bounded by `timeout_ms`, so a silent server fails the request instead of
// hanging it. Returns 0 on success, or 1 after printing one message.
int socks_associate(int control_socket, int udp_socket, const sockaddr* server,
                    socklen_t server_length, int target_family,
                    const socks_credentials& credentials, int timeout_ms, std::FILE* messages);

// Puts the SOCKS UDP request header in front of the `message_length` bytes at
// the start of `buffer` and returns the new length. Fails, after printing
// "Make SOCKS packet header error.\n", when the destination has no usable name
// or when header and message together do not fit `buffer`.
std::optional<std::size_t> socks_wrap(std::span<std::uint8_t> buffer, std::size_t message_length,
                                      const socks_destination& destination, std::FILE* messages);

// Checks the SOCKS UDP header of a received datagram (reserved bytes zero, no
// fragment, an IPv4, IPv6 or host-name source), moves the DNS message to the
// start of `datagram` and returns its length. Fails, after printing
// "SOCKS receive data format error.\n" when `messages` is not null, on a
// header it does not accept or one with no message after it.
std::optional<std::size_t> socks_unwrap(std::span<std::uint8_t> datagram, std::FILE* messages);
