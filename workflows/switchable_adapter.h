#pragma once

#include "adapters/adapter_info.h"
#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <vector>

// Identifies an adapter between the window and the selector: the network
// manager's own number for the device, whole. Always compared as a whole.
using adapter_key = std::uint32_t;

// One adapter the workflows may switch, with its traffic counters. The
// counters are the kernel's 64-bit totals since the interface came up; both
// are 0 when the kernel showed no counters for the adapter's interface.
struct switchable_adapter {
    adapter_info info;
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;

    adapter_key key() const { return info.index; }
};
