#include "workflows/interface_traffic.h"

#include <cstring>
#include <new>

std::unique_ptr<std::byte[]> interface_table::allocate(std::size_t size) {
    return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size]);
}

result_code read_interface_traffic(interface_table& table, std::vector<interface_traffic>& out,
                                   progress_log& log) {
    // Room for exactly one row, so a machine with one interface needs no
    // second buffer; otherwise the table says how much it needs.
    std::uint32_t size = static_cast<std::uint32_t>(if_table_size(1));
    auto buffer = table.allocate(size);
    if (!buffer) {
        return result_code::adapter_stats_alloc_failed;
    }
    if (table.get_if_table(buffer.get(), size, false) == error_insufficient_buffer) {
        buffer.reset();
        buffer = table.allocate(size);
        if (!buffer) {
            return result_code::adapter_stats_alloc_failed;
        }
    }
    // The second call decides, also when the first one already succeeded.
    const std::uint32_t status = table.get_if_table(buffer.get(), size, false);
    if (status != 0) {
        log.log_error("GetIfTable failed with error:[%d]", static_cast<int>(status));
        return result_code::adapter_stats_failed;
    }
    if_table_header header{};
    if (size < sizeof header) {
        return result_code::success;
    }
    std::memcpy(&header, buffer.get(), sizeof header);
    const std::size_t rows =
        std::min<std::size_t>(header.entries, (size - sizeof header) / sizeof(if_table_row));
    for (std::size_t i = 0; i < rows; ++i) {
        if_table_row row{};
        std::memcpy(&row, buffer.get() + if_table_size(i), sizeof row);
        out.push_back({row.index, row.in_octets, row.out_octets});
    }
    return result_code::success;
}

result_code read_interface_traffic(std::vector<interface_traffic>& out, progress_log& log) {
    return read_interface_traffic(system_interface_table(), out, log);
}
