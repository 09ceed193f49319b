#pragma once

#include "workflows/interface_traffic.h"

#include <cstring>
#include <optional>
#include <vector>

// A scripted interface table: answers with `rows` under the table call's
// contract, or with a scripted error, and can refuse an allocation.
class fake_interface_table final : public interface_table {
public:
    std::vector<interface_traffic> rows;
    // Answer of the n-th table call (0-based) instead of the rows, if set.
    std::vector<std::optional<std::uint32_t>> answers;
    // The n-th allocation (0-based) that fails.
    std::optional<int> failing_allocation;

    int table_calls = 0;
    int allocations = 0;
    std::vector<std::uint32_t> sizes_offered;

    std::uint32_t get_if_table(std::byte* buffer, std::uint32_t& size, bool) override {
        const auto call = static_cast<std::size_t>(table_calls++);
        sizes_offered.push_back(size);
        if (call < answers.size() && answers[call]) {
            return *answers[call];
        }
        const std::size_t needed = if_table_size(rows.size());
        if (size < needed) {
            size = static_cast<std::uint32_t>(needed);
            return error_insufficient_buffer;
        }
        const if_table_header header{static_cast<std::uint32_t>(rows.size()), 0};
        std::memcpy(buffer, &header, sizeof header);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const if_table_row row{rows[i].interface_index, 0, rows[i].received_octets,
                                   rows[i].sent_octets};
            std::memcpy(buffer + if_table_size(i), &row, sizeof row);
        }
        return 0;
    }

    std::unique_ptr<std::byte[]> allocate(std::size_t size) override {
        if (failing_allocation && *failing_allocation == allocations++) {
            return nullptr;
        }
        return interface_table::allocate(size);
    }
};
