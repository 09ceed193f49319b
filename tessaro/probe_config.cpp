#include "tessaro/probe_config.h"

#include <arpa/inet.h>

std::uint16_t header_field(const probe_config& config, std::size_t offset) {
    return static_cast<std::uint16_t>(config.header_template[offset] << 8 |
                                      config.header_template[offset + 1]);
}

void set_header_field(probe_config& config, std::size_t offset, std::uint16_t value) {
    config.header_template[offset] = static_cast<std::uint8_t>(value >> 8);
    config.header_template[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t socket_address_port(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) {
        return reinterpret_cast<const sockaddr_in6&>(address).sin6_port;
    }
    return reinterpret_cast<const sockaddr_in&>(address).sin_port;
}

void set_socket_address_port(sockaddr_storage& address, std::uint16_t network_port) {
    if (address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = network_port;
    } else {
        reinterpret_cast<sockaddr_in&>(address).sin_port = network_port;
    }
}

socklen_t socket_address_length(sa_family_t family) {
    return family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}
