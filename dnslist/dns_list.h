#pragma once

#include <string>
#include <unordered_map>

// Resolver address (vip) to uptime text. The first entry for an address wins.
using dns_view = std::unordered_map<std::string, std::string>;
// View name to its resolvers. The first view with a name wins. Neither map
// has a defined order.
using dns_list = std::unordered_map<std::string, dns_view>;

// One row of the resolver list the window shows.
struct dns_info {
    std::string vip;
    std::string uptime;
    std::string ping_text;
    bool operator==(const dns_info&) const = default;
};
