#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sys/socket.h>

struct probe_config;

// The optional parts of a request: the SOCKS relay and the printing of
// counted answers. The engine calls them through this table at the points of
// a request where they belong; a slot left empty means the feature is not
// available, and a run that needs it stops before it sends anything.
struct probe_extensions {
    // Sets up the UDP association: connects `control_socket` (TCP) to the
    // SOCKS server, does the handshake and leaves `udp_socket` connected to
    // the relay. Returns 0, or 1 after printing its message.
    int (*socks_associate)(int control_socket, int udp_socket, const sockaddr_storage& server,
                           socklen_t server_length, const probe_config& config) = nullptr;
    // Puts the SOCKS UDP request header in front of the `length` bytes of DNS
    // message at the start of `buffer` and updates `length`. Returns 0, or 1
    // after printing its message.
    int (*socks_wrap)(std::span<std::uint8_t> buffer, std::size_t& length,
                      const probe_config& config) = nullptr;
    // Checks the SOCKS header of a received datagram of `length` bytes, moves
    // the DNS message to the start of `buffer` and sets `length` to its size.
    // Returns 0, or 1 after printing its message.
    int (*socks_unwrap)(std::span<std::uint8_t> buffer, std::size_t& length) = nullptr;
    // Print a counted answer, decoded or as a hex dump, to `out`.
    void (*print_response)(const std::uint8_t* message, std::size_t length,
                           std::FILE* out) = nullptr;
    void (*print_response_hex)(const std::uint8_t* message, std::size_t length,
                               std::FILE* out) = nullptr;
};

// The table the engine uses. Filled once at start-up by whoever links the
// optional parts in.
probe_extensions& current_probe_extensions();
