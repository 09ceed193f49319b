#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

// One resolver entry of the list, with the view (operator) it came in.
struct dns_entry {
    std::string view;
    // The resolver's address: an IPv6 literal in its one canonical spelling
    // (canonical_address), anything else as the list gave it.
    std::string address;
    std::string uptime;
    // The name its DNS-over-TLS certificate is issued to ("tls_name"), one
    // that tls_name_fault_of accepts; empty when the list offers no DoT for it.
    std::string tls_name{};
    bool operator==(const dns_entry&) const = default;
};

// The list in its document's order: every view in order, every entry of a
// view in order, a view's entries next to each other. The first view with a
// name wins whole; within a view the first entry for an address wins. The
// same address may come in several views, once in each.
using dns_list = std::vector<dns_entry>;

// How many views carry at least one entry.
inline std::size_t view_count(const dns_list& list) {
    std::unordered_set<std::string> views;
    for (const auto& entry : list) {
        views.insert(entry.view);
    }
    return views.size();
}
