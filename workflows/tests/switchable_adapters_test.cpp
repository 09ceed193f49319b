// The switchable-adapter list and the traffic table read, over the scripted
// adapter backend and a scripted interface table.
#include "testing/fake_adapter_config.h"
#include "testing/fake_interface_table.h"
#include "testing/recording_log.h"
#include "workflows/switchable_adapters.h"

#include <gtest/gtest.h>

namespace {

struct listed {
    std::uint32_t index;
    std::uint32_t interface_index;
    std::uint64_t received;
    std::uint64_t sent;
    bool operator==(const listed&) const = default;
};

std::vector<listed> summary(const std::vector<switchable_adapter>& adapters) {
    std::vector<listed> result;
    for (const auto& a : adapters) {
        result.push_back({a.index, a.interface_index, a.received_octets, a.sent_octets});
    }
    return result;
}

adapter_info fake_adapter(std::uint32_t index, std::uint32_t interface_index,
                          std::string description = "NIC", std::string dns_1 = {}) {
    return {index,
            interface_index,
            std::move(description),
            "52:54:00:00:00:01",
            false,
            std::move(dns_1),
            ""};
}

void PrintTo(const listed& l, std::ostream* os) {
    *os << "{" << l.index << ", " << l.interface_index << ", " << l.received << ", " << l.sent
        << "}";
}

TEST(list_switchable_adapters, joins_counters_and_puts_the_busiest_first) {
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> adapters; // index, interface index
        std::vector<interface_traffic> rows;
        std::vector<listed> expected;
    } cases[] = {
        {"more received comes first",
         {{1, 11}, {2, 12}},
         {{11, 5000, 7}, {12, 90000, 8}},
         {{2, 12, 90000, 8}, {1, 11, 5000, 7}}},
        {"no row gives zeros and sorts last",
         {{1, 99}, {2, 12}},
         {{12, 10, 1}},
         {{2, 12, 10, 1}, {1, 99, 0, 0}}},
        {"equal counts keep enumeration order",
         {{3, 13}, {1, 11}, {2, 12}},
         {},
         {{3, 13, 0, 0}, {1, 11, 0, 0}, {2, 12, 0, 0}}},
        {"counts compare unsigned and wide",
         {{1, 11}, {2, 12}, {3, 13}},
         {{11, 100, 0}, {12, 4000000000u, 0}, {13, 6000000000u, 0}},
         {{3, 13, 6000000000u, 0}, {2, 12, 4000000000u, 0}, {1, 11, 100, 0}}},
        {"wide numbers stay whole and join on the full interface index",
         {{70000, 12}, {5, 70012}},
         {{12, 300, 3}, {70012 & 0xFFFF, 900, 9}},
         {{70000, 12, 300, 3}, {5, 70012, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        for (const auto& [index, interface_index] : c.adapters) {
            config.adapters.push_back(fake_adapter(index, interface_index));
        }
        fake_interface_table table;
        table.rows = c.rows;
        recording_log log;
        std::vector<switchable_adapter> out;
        ASSERT_EQ(list_switchable_adapters(config, table, out, log), result_code::success);
        EXPECT_EQ(summary(out), c.expected);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(list_switchable_adapters, copies_the_adapter_fields) {
    fake_adapter_config config;
    config.adapters = {fake_adapter(70007, 3, "Realtek", "192.0.2.1")};
    config.adapters[0].dhcp_enabled = true;
    fake_interface_table table;
    recording_log log;
    std::vector<switchable_adapter> out;
    ASSERT_EQ(list_switchable_adapters(config, table, out, log), result_code::success);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].description, "Realtek");
    EXPECT_EQ(out[0].mac_address, "52:54:00:00:00:01");
    EXPECT_TRUE(out[0].dhcp_enabled);
    EXPECT_EQ(out[0].dns_1, "192.0.2.1");
    EXPECT_EQ(out[0].dns_2, "");
    EXPECT_EQ(out[0].key(), 70007u); // the device's own number, whole
}

TEST(list_switchable_adapters, failures_pass_on_and_leave_the_list_untouched) {
    const struct {
        const char* name;
        adapter_outcome listing;
        std::vector<std::optional<std::uint32_t>> answers;
        std::optional<int> failing_allocation;
        result_code expected;
        std::vector<std::string> lines;
    } cases[] = {
        {"no manager",
         adapter_outcome::failure(adapter_fault::bus_unreachable, "GetDevices", "ServiceUnknown"),
         {},
         {},
         result_code::wmi_init_failed,
         {"Listing adapters failed at GetDevices: NetworkManager cannot be reached on the system "
          "bus (ServiceUnknown)"}},
        {"listing refused",
         adapter_outcome::failure(adapter_fault::access_refused, "GetDevices", "AccessDenied"),
         {},
         {},
         result_code::enum_adapters_failed,
         {"Listing adapters failed at GetDevices: access refused (AccessDenied)"}},
        {"first buffer", {}, {}, 0, result_code::adapter_stats_alloc_failed, {}},
        {"second buffer", {}, {}, 1, result_code::adapter_stats_alloc_failed, {}},
        {"second call fails",
         {},
         {std::nullopt, 87u},
         {},
         result_code::adapter_stats_failed,
         {"GetIfTable failed with error:[87]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        config.list_outcome = c.listing;
        config.adapters = {fake_adapter(1, 11)};
        fake_interface_table table;
        table.rows = {{11, 1, 1}, {12, 2, 2}};
        table.answers = c.answers;
        table.failing_allocation = c.failing_allocation;
        recording_log log;
        std::vector<switchable_adapter> out;
        EXPECT_EQ(list_switchable_adapters(config, table, out, log), c.expected);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.texts(), c.lines);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.colour, log_colour::error);
        }
    }
}

TEST(list_switchable_adapters, no_adapters_is_an_empty_success) {
    fake_adapter_config config;
    fake_interface_table table;
    recording_log log;
    std::vector<switchable_adapter> out;
    EXPECT_EQ(list_switchable_adapters(config, table, out, log), result_code::success);
    EXPECT_TRUE(out.empty());
}

TEST(read_interface_traffic, asks_twice_and_the_second_answer_decides) {
    const struct {
        const char* name;
        std::size_t rows;
        std::vector<std::optional<std::uint32_t>> answers;
        std::vector<std::uint32_t> sizes_offered;
        result_code expected;
    } cases[] = {
        // One interface fits the first buffer; the second call is still made.
        {"one row", 1, {}, {32, 32}, result_code::success},
        {"three rows", 3, {}, {32, 80}, result_code::success},
        {"first call's own error is ignored", 1, {31u}, {32, 32}, result_code::success},
        {"second call's error decides",
         1,
         {std::nullopt, 5u},
         {32, 32},
         result_code::adapter_stats_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_interface_table table;
        for (std::uint32_t i = 0; i < c.rows; ++i) {
            table.rows.push_back({i + 1, 1000u * (i + 1), 10u * (i + 1)});
        }
        table.answers = c.answers;
        recording_log log;
        std::vector<interface_traffic> out;
        EXPECT_EQ(read_interface_traffic(table, out, log), c.expected);
        EXPECT_EQ(table.table_calls, 2);
        EXPECT_EQ(table.sizes_offered, c.sizes_offered);
        if (c.expected == result_code::success) {
            EXPECT_EQ(out, table.rows);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

} // namespace
