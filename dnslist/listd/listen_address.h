#pragma once

#include "core/file_descriptor.h"

#include <optional>
#include <string>

struct listen_address {
    std::string host;
    int port = 0;
};

// "127.0.0.1:8053", "[::1]:0", "localhost:9000". The port must be 0 (any free
// one) to 65535; the host must not be empty. nullopt when malformed.
std::optional<listen_address> parse_listen_address(const std::string& text);

// A TCP socket bound to the address and listening, or an invalid handle when
// none of the host's addresses can be bound.
file_descriptor listen_on(const listen_address& address);
