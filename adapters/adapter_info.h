#pragma once

#include <cstdint>
#include <string>

// Identifies an adapter between the front ends and the selector: the network
// manager's own number for the device, whole. Always compared as a whole.
using adapter_key = std::uint32_t;

// Why an adapter's traffic counters could not be read.
enum class counters_fault {
    none,
    no_memory,  // the device or a value could not be allocated
    unreadable, // the kernel would not give a value
    malformed,  // a value was not a decimal count
};

// One IP-enabled adapter as the configuration layer reads it, with the
// running totals of its interface since that came up. An empty dns_1 or
// dns_2 (dns6_1, dns6_2 for IPv6) means the adapter has no such server.
struct adapter_info {
    // The manager's own number for the device: the adapter's key.
    std::uint32_t index = 0;
    // The kernel's interface index, whose counters these are.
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
    // 64-bit, the kernel's own width: a 32-bit total wraps after 4 GiB and
    // would make the busiest adapter look idle. Both 0 when the kernel shows
    // no counters for the interface (it went away since the manager listed
    // it), and on a fault.
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;
    // The counters could not be read; `counters_detail` names the value and
    // the interface.
    counters_fault counters = counters_fault::none;
    std::string counters_detail{};

    adapter_key key() const { return index; }
    bool operator==(const adapter_info&) const = default;
};
