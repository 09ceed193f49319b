#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One interface's running totals since it came up, kept for one call.
struct interface_traffic {
    std::uint32_t interface_index = 0;
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;
    bool operator==(const interface_traffic&) const = default;
};

// The interface table as the table call fills a caller's buffer: a header,
// then `entries` rows. The counters are 64-bit, the kernel's own width, so a
// busy adapter never wraps to look idle.
struct if_table_header {
    std::uint32_t entries;
    std::uint32_t reserved;
};
struct if_table_row {
    std::uint32_t index;
    std::uint32_t reserved;
    std::uint64_t in_octets;
    std::uint64_t out_octets;
};
constexpr std::size_t if_table_size(std::size_t rows) {
    return sizeof(if_table_header) + rows * sizeof(if_table_row);
}

inline constexpr std::uint32_t error_insufficient_buffer = 122;
inline constexpr std::uint32_t error_invalid_parameter = 87;

// The platform's interface table.
class interface_table {
public:
    virtual ~interface_table() = default;
    // Fills `buffer` (of `size` bytes) with the table. Returns 0; or
    // error_insufficient_buffer with the size needed written to `size`; or
    // another platform error number. `sorted` asks for rows by index.
    virtual std::uint32_t get_if_table(std::byte* buffer, std::uint32_t& size, bool sorted) = 0;
    // A buffer for the table, or nullptr when there is no memory for it.
    virtual std::unique_ptr<std::byte[]> allocate(std::size_t size);
};

// The kernel's table (rtnetlink), chosen by the build.
interface_table& system_interface_table();

// Appends one row per interface in the table's order. Returns success,
// adapter_stats_alloc_failed (no line) or adapter_stats_failed (logged with
// the platform's error number). Runs on the calling thread.
result_code read_interface_traffic(interface_table& table, std::vector<interface_traffic>& out,
                                   progress_log& log);
result_code read_interface_traffic(std::vector<interface_traffic>& out, progress_log& log);
