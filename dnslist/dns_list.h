#pragma once

#include <string>
#include <unordered_map>

// One resolver entry of a view as the list gives it.
struct dns_entry {
    dns_entry() = default;
    // An entry with only its uptime, as most lists give them.
    dns_entry(std::string uptime_) : uptime(std::move(uptime_)) {}
    dns_entry(const char* uptime_) : uptime(uptime_) {}
    dns_entry(std::string uptime_, std::string tls_name_)
        : uptime(std::move(uptime_)), tls_name(std::move(tls_name_)) {}

    std::string uptime;
    // The name its DNS-over-TLS certificate is issued to ("tls_name"), a
    // checked DNS name; empty when the list offers no DoT for it.
    std::string tls_name;
    bool operator==(const dns_entry&) const = default;
};

// Resolver address (vip) to its entry. The first entry for an address wins.
using dns_view = std::unordered_map<std::string, dns_entry>;
// View name to its resolvers. The first view with a name wins. Neither map
// has a defined order.
using dns_list = std::unordered_map<std::string, dns_view>;
