// The switchable-adapter list over the scripted adapter backend, which hands
// scripted counters on with its listing.
#include "testing/fake_adapter_config.h"
#include "testing/recording_log.h"
#include "workflows/switchable_adapters.h"

#include <gtest/gtest.h>

namespace {

// Flattens one result to the four numbers these tests care about. The defaulted equality compares
// all four, so a whole list can be checked with one EXPECT_EQ.
struct listed {
    std::uint32_t index;
    std::uint32_t interface_index;
    std::uint64_t received;
    std::uint64_t sent;
    bool operator==(const listed&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as listed. Without it a failed comparison would print raw bytes instead of the numbers.
void PrintTo(const listed& l, std::ostream* os) {
    *os << "{" << l.index << ", " << l.interface_index << ", " << l.received << ", " << l.sent
        << "}";
}

// Keeps the order of its input, so comparing two summaries checks the ranking as well as the
// joined counters.
std::vector<listed> summary(const std::vector<switchable_adapter>& adapters) {
    std::vector<listed> result;
    for (const auto& a : adapters) {
        result.push_back({a.info.index, a.info.interface_index, a.received_octets, a.sent_octets});
    }
    return result;
}

// Only the two indexes vary. Name, address and the remaining fields are the same for every
// adapter, so a test can tell them apart by number alone.
adapter_info fake_adapter(std::uint32_t index, std::uint32_t interface_index) {
    return {index, interface_index, "NIC", "52:54:00:00:00:01", false, "", ""};
}

TEST(list_switchable_adapters, joins_counters_and_puts_the_busiest_first) {
    // The rows are chosen so that narrowing a number changes the outcome. Cut to 32 bits, (1ull <<
    // 32) + 1 becomes 1 and would fall below the adapter with 100, and 6000000000 becomes
    // 1705032704 and would fall below 4000000000. Likewise 70012 & 0xFFFF is 4476: a join on 16
    // bits would give adapter 5 the 900 octets and put it first, where zeros and last place are
    // expected. The tie case lists 3, 1, 2, so sorting by index on equal counts would fail it.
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
        {"the join goes by interface index, not by position",
         {{1, 11}, {2, 12}},
         {{12, 90000, 8}, {11, 5000, 7}},
         {{2, 12, 90000, 8}, {1, 11, 5000, 7}}},
        {"no row gives zeros and sorts last",
         {{1, 99}, {2, 12}},
         {{12, 10, 1}},
         {{2, 12, 10, 1}, {1, 99, 0, 0}}},
        {"equal counts keep enumeration order",
         {{3, 13}, {1, 11}, {2, 12}},
         {},
         {{3, 13, 0, 0}, {1, 11, 0, 0}, {2, 12, 0, 0}}},
        {"counts above 32 bits stay whole and rank above those below",
         {{1, 11}, {2, 12}, {3, 13}, {4, 14}},
         {{11, 100, 0},
          {12, 4000000000u, 0},
          {13, 6000000000u, 5000000000u},
          {14, (1ull << 32) + 1, 0}},
         {{3, 13, 6000000000u, 5000000000u},
          {4, 14, (1ull << 32) + 1, 0},
          {2, 12, 4000000000u, 0},
          {1, 11, 100, 0}}},
        {"a counter that a 32-bit table would wrap to 0 is still the busiest",
         {{1, 11}, {2, 12}},
         {{11, 1000, 0}, {12, 1ull << 32, 0}},
         {{2, 12, 1ull << 32, 0}, {1, 11, 1000, 0}}},
        {"wide numbers stay whole and join on the full interface index",
         {{70000, 12}, {5, 70012}},
         {{12, 300, 3}, {70012 & 0xFFFF, 900, 9}},
         {{70000, 12, 300, 3}, {5, 70012, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        // Pushed in the order the case lists them; this is the enumeration order that the tie case
        // expects back.
        for (const auto& [index, interface_index] : c.adapters) {
            config.adapters.push_back(fake_adapter(index, interface_index));
        }
        config.traffic.rows = c.rows;
        recording_log log;
        std::vector<switchable_adapter> out;
        // A failed ASSERT returns from the whole test, so the cases after it don't run; the trace
        // above names the one that stopped it.
        ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
        EXPECT_EQ(summary(out), c.expected);
        // Success must be silent, even when an adapter has no counter row.
        EXPECT_TRUE(log.lines().empty());
    }
}

// The adapter number 70007 doesn't fit in 16 bits, so a narrowed copy would show up in both the
// info comparison and the key. No traffic is scripted, and the listing still succeeds.
TEST(list_switchable_adapters, holds_the_adapter_as_listed) {
    fake_adapter_config config;
    config.adapters = {{70007, 3, "Realtek", "52:54:00:00:00:07", true, "192.0.2.1", ""}};
    recording_log log;
    std::vector<switchable_adapter> out;
    ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].info, config.adapters[0]);
    EXPECT_EQ(out[0].key(), 70007u); // the device's own number, whole
}

TEST(list_switchable_adapters, failures_pass_on_and_leave_the_list_untouched) {
    // Both outcomes fail in the same GetDevices call and differ in fault and detail. The fault
    // decides the result code: an unreachable bus gives wmi_init_failed, a refusal
    // enum_adapters_failed.
    const auto unreachable =
        adapter_outcome::failure(adapter_fault::bus_unreachable, "GetDevices", "ServiceUnknown");
    const auto refused =
        adapter_outcome::failure(adapter_fault::access_refused, "GetDevices", "AccessDenied");
    const std::string unreachable_line = "枚举网卡失败-->[GetDevices: 系统总线上连接不到"
                                         "NetworkManager (ServiceUnknown)]";
    // Each case scripts a listing outcome and a counters fault; an empty listing outcome lets the
    // call get as far as the counters. Running out of memory has its own result code and expects
    // no log line, although a detail is supplied. The other two counter faults share a code and
    // are told apart only by the detail in the logged line.
    const struct {
        const char* name;
        adapter_outcome listing;
        counters_fault counters;
        const char* detail;
        result_code expected;
        std::vector<std::string> lines;
    } cases[] = {
        {"no manager",
         unreachable,
         counters_fault::none,
         "",
         result_code::wmi_init_failed,
         {unreachable_line}},
        {"listing refused",
         refused,
         counters_fault::none,
         "",
         result_code::enum_adapters_failed,
         {"枚举网卡失败-->[GetDevices: 拒绝访问 (AccessDenied)]"}},
        {"the enumeration's failure comes before the counters'",
         unreachable,
         counters_fault::unreadable,
         "statistics/rx_bytes of eth0: Permission denied",
         result_code::wmi_init_failed,
         {unreachable_line}},
        {"counters cannot be allocated",
         {},
         counters_fault::no_memory,
         "device of eth0: Cannot allocate memory",
         result_code::adapter_stats_alloc_failed,
         {}},
        {"a counter cannot be read",
         {},
         counters_fault::unreadable,
         "statistics/rx_bytes of eth0: Permission denied",
         result_code::adapter_stats_failed,
         {"读取网卡流量统计失败-->[statistics/rx_bytes of eth0: Permission denied]"}},
        {"a counter is not a count",
         {},
         counters_fault::malformed,
         "statistics/tx_bytes of eth0 is not a decimal count ('12x')",
         result_code::adapter_stats_failed,
         {"读取网卡流量统计失败-->[statistics/tx_bytes of eth0 is not a decimal count ('12x')]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        config.list_outcome = c.listing;
        // Two adapters and one counter row are scripted in every case, so an empty list can't be
        // explained by there being nothing to list.
        config.adapters = {fake_adapter(1, 11), fake_adapter(2, 12)};
        config.traffic = {{{11, 1, 1}}, c.counters, c.detail};
        recording_log log;
        std::vector<switchable_adapter> out;
        // EXPECT rather than ASSERT, so a wrong code still lets the list, the log and the
        // remaining cases be checked.
        EXPECT_EQ(list_switchable_adapters(config, out, log), c.expected);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.texts(), c.lines);
        // Runs zero times for the allocation case, which logs nothing; the comparison of texts
        // above covers that one.
        for (const auto& written : log.lines()) {
            EXPECT_EQ(written.colour, log_colour::error);
        }
    }
}

// Having no adapters is not a failure: the default configuration must give success, an empty list
// and no log line, unlike the failures above, which also leave the list empty.
TEST(list_switchable_adapters, no_adapters_is_an_empty_success) {
    fake_adapter_config config;
    recording_log log;
    std::vector<switchable_adapter> out;
    EXPECT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
