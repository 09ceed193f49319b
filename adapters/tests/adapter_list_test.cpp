// The switchable-adapter list over the scripted adapter backend, whose
// records carry their counters as the manager's listing reads them.
#include "adapters/adapter_dns.h"
#include "testing/fake_adapter_config.h"
#include "testing/recording_log.h"

#include <gtest/gtest.h>

namespace {

// The tables below fill this by position as index, received, sent. All three are plain integers,
// so exchanging two fields would still compile and would silently change what each row tests.
struct listed {
    std::uint32_t index;
    std::uint64_t received;
    std::uint64_t sent;
    bool operator==(const listed&) const = default;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same
// namespace as the struct. Without it a failed comparison would print raw bytes instead of the
// three numbers.
void PrintTo(const listed& l, std::ostream* os) {
    *os << "{" << l.index << ", " << l.received << ", " << l.sent << "}";
}

// The order of the input is kept, because the order is what the sorting test compares; sorting
// here would hide a wrong ranking.
std::vector<listed> summary(const std::vector<adapter_info>& adapters) {
    std::vector<listed> result;
    for (const auto& a : adapters) {
        result.push_back({a.index, a.received_octets, a.sent_octets});
    }
    return result;
}

// The second field is index + 10, so index 3 gives 13 and a mix-up of the two numbers would show.
// The counters are set by name after the braces, which leaves their fault at its default.
adapter_info fake_adapter(std::uint32_t index, std::uint64_t received = 0, std::uint64_t sent = 0) {
    adapter_info adapter{index, index + 10, "NIC", "52:54:00:00:00:01", false, "", ""};
    adapter.received_octets = received;
    adapter.sent_octets = sent;
    return adapter;
}

// The rows fix the ranking: descending by received octets alone, with ties left in the incoming
// order, so the sort has to be stable. The large values catch a cut to 32 bits: 6000000000 would
// become 1705032704 and fall below 4000000000, and 2^32 + 1 would become 1 and fall below 100.
TEST(list_switchable_adapters, puts_the_busiest_first) {
    const struct {
        const char* name;
        std::vector<listed> in_manager_order;
        std::vector<listed> expected;
    } cases[] = {
        {"more received comes first", {{1, 5000, 7}, {2, 90000, 8}}, {{2, 90000, 8}, {1, 5000, 7}}},
        {"sent does not count", {{1, 10, 900000}, {2, 20, 0}}, {{2, 20, 0}, {1, 10, 900000}}},
        {"no counters (0) sorts last", {{1, 0, 0}, {2, 10, 1}}, {{2, 10, 1}, {1, 0, 0}}},
        {"equal counts keep the manager's order",
         {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"counts above 32 bits stay whole and rank above those below",
         {{1, 100, 0},
          {2, 4000000000u, 0},
          {3, 6000000000u, 5000000000u},
          {4, (1ull << 32) + 1, 0}},
         {{3, 6000000000u, 5000000000u},
          {4, (1ull << 32) + 1, 0},
          {2, 4000000000u, 0},
          {1, 100, 0}}},
        {"a counter that a 32-bit table would wrap to 0 is still the busiest",
         {{1, 1000, 0}, {2, 1ull << 32, 0}},
         {{2, 1ull << 32, 0}, {1, 1000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        for (const auto& adapter : c.in_manager_order) {
            config.adapters.push_back(fake_adapter(adapter.index, adapter.received, adapter.sent));
        }
        recording_log log;
        std::vector<adapter_info> out;
        ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
        EXPECT_EQ(summary(out), c.expected);
        // An adapter with zero counters is an ordinary entry, not a fault, so even the rows with
        // zeros must leave the log empty.
        EXPECT_TRUE(log.lines().empty());
    }
}

// The record has to come through the listing unchanged, not rebuilt from a few fields. The index
// 70007 is above 65535, so a key cut to 16 bits would show up as 4471.
TEST(list_switchable_adapters, holds_the_adapter_as_listed) {
    fake_adapter_config config;
    config.adapters = {{70007, 3, "Realtek", "52:54:00:00:00:07", true, "192.0.2.1", ""}};
    config.adapters[0].received_octets = 6000000000u;
    recording_log log;
    std::vector<adapter_info> out;
    ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], config.adapters[0]);
    EXPECT_EQ(out[0].key(), 70007u); // the device's own number, whole
}

// Whatever fails, the caller gets a result code and an empty list, never part of one. A failed
// enumeration is told before any counter fault, and among counter faults the first adapter in the
// manager's order decides the code.
TEST(list_switchable_adapters, failures_pass_on_and_leave_the_list_untouched) {
    const auto unreachable =
        adapter_outcome::failure(adapter_fault::bus_unreachable, "GetDevices", "ServiceUnknown");
    const auto refused =
        adapter_outcome::failure(adapter_fault::access_refused, "GetDevices", "AccessDenied");
    // The manager's words and the step stay out of the sentence, on a
    // detail line of their own.
    const std::vector<std::string> unreachable_lines = {
        "枚举网卡失败-->[系统总线上连接不到NetworkManager]",
        "    详情: GetDevices: ServiceUnknown"};
    const std::string permission = "statistics/rx_bytes of eth1: Permission denied";
    const std::string malformed = "statistics/tx_bytes of eth1 is not a decimal count ('12x')";
    const struct {
        const char* name;
        // A row that gives {} here has an enumeration that succeeds, so its result depends on the
        // counters alone.
        adapter_outcome listing;
        // The counters of the second and third adapter; the first reads fine.
        counters_fault second, third;
        result_code expected;
        std::vector<std::string> lines;
    } cases[] = {
        {"no manager", unreachable, counters_fault::none, counters_fault::none,
         result_code::wmi_init_failed, unreachable_lines},
        {"listing refused",
         refused,
         counters_fault::none,
         counters_fault::none,
         result_code::enum_adapters_failed,
         {"枚举网卡失败-->[拒绝访问（polkit未授权此操作）]", "    详情: GetDevices: AccessDenied"}},
        {"the enumeration's failure comes before the counters'", unreachable,
         counters_fault::unreadable, counters_fault::none, result_code::wmi_init_failed,
         unreachable_lines},
        {"counters cannot be allocated",
         {},
         counters_fault::no_memory,
         counters_fault::none,
         result_code::adapter_stats_alloc_failed,
         {}},
        {"a counter cannot be read",
         {},
         counters_fault::unreadable,
         counters_fault::none,
         result_code::adapter_stats_failed,
         {"读取网卡流量统计失败-->[内核未提供网卡的流量计数]", "    详情: " + permission}},
        {"a counter is not a count",
         {},
         counters_fault::malformed,
         counters_fault::none,
         result_code::adapter_stats_failed,
         {"读取网卡流量统计失败-->[内核的网卡流量计数无法解析]", "    详情: " + malformed}},
        {"the first fault in the manager's order is the one told",
         {},
         counters_fault::malformed,
         counters_fault::no_memory,
         result_code::adapter_stats_failed,
         {"读取网卡流量统计失败-->[内核的网卡流量计数无法解析]", "    详情: " + malformed}},
        {"a later allocation fault still fails the list",
         {},
         counters_fault::none,
         counters_fault::no_memory,
         result_code::adapter_stats_alloc_failed,
         {}},
    };
    // The allocation fault gets a detail text too, though its rows expect no lines at all. That
    // shows the text is held back for this fault even while details are switched on.
    const auto detail_of = [&](counters_fault fault) {
        return fault == counters_fault::unreadable  ? permission
               : fault == counters_fault::malformed ? malformed
               : fault == counters_fault::no_memory ? "device of eth1: Cannot allocate memory"
                                                    : "";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        config.list_outcome = c.listing;
        // The first adapter reads without a fault in every row, so an empty list at the end proves
        // that adapters already read are dropped once a later one fails.
        config.adapters = {fake_adapter(1, 1, 1), fake_adapter(2), fake_adapter(3)};
        config.adapters[1].counters = c.second;
        config.adapters[1].counters_detail = detail_of(c.second);
        config.adapters[2].counters = c.third;
        config.adapters[2].counters_detail = detail_of(c.third);
        recording_log log;
        // The expected texts include the detail lines, which appear among the texts only when
        // details are shown.
        log.show_details(true);
        std::vector<adapter_info> out;
        EXPECT_EQ(list_switchable_adapters(config, out, log), c.expected);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.texts(), c.lines);
        // A detail line has to carry the same error colour as the sentence above it. For the
        // allocation rows there are no lines, and the loop checks nothing.
        for (const auto& written : log.lines()) {
            EXPECT_EQ(written.colour, log_colour::error);
        }
    }
}

// Having no adapters is told apart from a failure by the result code alone: the list is empty in
// both cases, but here the code is success and nothing is logged.
TEST(list_switchable_adapters, no_adapters_is_an_empty_success) {
    fake_adapter_config config;
    recording_log log;
    std::vector<adapter_info> out;
    EXPECT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
