#pragma once

#include <cstdint>
#include <string>

// One IP-enabled adapter as the configuration layer reads it. An empty dns_1
// or dns_2 (dns6_1, dns6_2 for IPv6) means the adapter has no such server.
struct adapter_info {
    // The manager's own number for the device: the adapter's key.
    std::uint32_t index = 0;
    // The kernel's interface index, which the traffic counters use.
    std::uint32_t interface_index = 0;
    std::string description;
    std::string mac_address;
    // The DNS servers come automatically (DHCP), not from a static list.
    bool dhcp_enabled = false;
    std::string dns_1;
    std::string dns_2;
    // The IPv6 servers in use, the router's (RDNSS, DHCPv6) or static.
    std::string dns6_1{};
    std::string dns6_2{};
    bool operator==(const adapter_info&) const = default;
};
