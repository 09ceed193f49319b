#pragma once

#include <string>
#include <unordered_map>

// Resolver address (vip) to uptime text. The first entry for an address wins.
using dns_view = std::unordered_map<std::string, std::string>;
// View name to its resolvers. The first view with a name wins. Neither map
// has a defined order.
using dns_list = std::unordered_map<std::string, dns_view>;
