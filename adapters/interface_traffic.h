#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One interface's running totals since it came up, read beside the adapter
// that uses it. 64-bit, the kernel's own width: a 32-bit total wraps after
// 4 GiB and would make the busiest adapter look idle.
struct interface_traffic {
    std::uint32_t interface_index = 0;
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;
    bool operator==(const interface_traffic&) const = default;
};

// Why the counters could not be read.
enum class counters_fault {
    none,
    no_memory,  // the device or a value could not be allocated
    unreadable, // the kernel would not give a value
    malformed,  // a value was not a decimal count
};

// The counters read with one listing of the adapters: one row for each
// listed adapter whose interface the kernel shows, in listing order. An
// interface the kernel no longer shows has no row. On a fault, the first one
// met, and `detail` names the value and the interface it belongs to.
struct interface_traffic_table {
    std::vector<interface_traffic> rows;
    counters_fault fault = counters_fault::none;
    std::string detail;
};
