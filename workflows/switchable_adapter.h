#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <string>
#include <vector>

// Identifies an adapter between the window and the selector: the network
// manager's own number for the device, whole. Always compared as a whole.
using adapter_key = std::uint32_t;

// One adapter the workflows may switch, with its traffic counters. The
// counters are the kernel's 64-bit totals since the interface came up.
struct switchable_adapter {
    std::uint32_t index = 0;
    std::uint32_t interface_index = 0;
    std::string description;
    std::string mac_address;
    bool dhcp_enabled = false;
    std::string dns_1;
    std::string dns_2;
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;

    adapter_key key() const { return index; }
};

// Reads the adapters and the traffic counters afresh and returns the
// adapters busiest first (most octets received). Returns success,
// wmi_init_failed, enum_adapters_failed or adapter_stats_failed (the
// counters are read straight from the kernel, so no buffer can run short); on failure `out` is left
// untouched.
result_code list_switchable_adapters(std::vector<switchable_adapter>& out, progress_log& log);
