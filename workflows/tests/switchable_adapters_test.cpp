// The switchable-adapter list and the traffic counters read, over the scripted
// adapter backend and scripted counters.
#include "testing/fake_adapter_config.h"
#include "testing/recording_log.h"
#include "workflows/switchable_adapters.h"

#include <gtest/gtest.h>

namespace {

// Counters as a reader hands them: these rows, or this error after them.
counters_reader scripted_counters(std::vector<interface_traffic> rows,
                                  counters_error error = counters_error::none) {
    return [rows = std::move(rows), error](std::vector<interface_traffic>& out) {
        out.insert(out.end(), rows.begin(), rows.end());
        return error;
    };
}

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
    return {index, interface_index, std::move(description), "52:54:00:00:00:01", false,
            std::move(dns_1), ""};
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
        recording_log log;
        std::vector<switchable_adapter> out;
        ASSERT_EQ(list_switchable_adapters(config, scripted_counters(c.rows), out, log),
                  result_code::success);
        EXPECT_EQ(summary(out), c.expected);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(list_switchable_adapters, copies_the_adapter_fields) {
    fake_adapter_config config;
    config.adapters = {fake_adapter(70007, 3, "Realtek", "192.0.2.1")};
    config.adapters[0].dhcp_enabled = true;
    recording_log log;
    std::vector<switchable_adapter> out;
    ASSERT_EQ(list_switchable_adapters(config, scripted_counters({}), out, log),
              result_code::success);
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
        counters_error counters;
        result_code expected;
        std::vector<std::string> lines;
    } cases[] = {
        {"no manager",
         adapter_outcome::failure(adapter_fault::bus_unreachable, "GetDevices", "ServiceUnknown"),
         counters_error::none,
         result_code::wmi_init_failed,
         {"Listing adapters failed at GetDevices: NetworkManager cannot be reached on the system "
          "bus (ServiceUnknown)"}},
        {"listing refused",
         adapter_outcome::failure(adapter_fault::access_refused, "GetDevices", "AccessDenied"),
         counters_error::none,
         result_code::enum_adapters_failed,
         {"Listing adapters failed at GetDevices: access refused (AccessDenied)"}},
        {"counters time out",
         {},
         counters_error::timed_out,
         result_code::adapter_stats_failed,
         {"Reading the interface traffic counters failed: the kernel did not finish the link "
          "dump in time"}},
        {"counters run out of datagrams",
         {},
         counters_error::out_of_datagrams,
         result_code::adapter_stats_failed,
         {"Reading the interface traffic counters failed: the link dump did not end within the "
          "datagrams allowed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        config.list_outcome = c.listing;
        config.adapters = {fake_adapter(1, 11)};
        recording_log log;
        std::vector<switchable_adapter> out;
        EXPECT_EQ(list_switchable_adapters(
                      config, scripted_counters({{11, 1, 1}, {12, 2, 2}}, c.counters), out, log),
                  c.expected);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.texts(), c.lines);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.colour, log_colour::error);
        }
    }
}

TEST(list_switchable_adapters, no_adapters_is_an_empty_success) {
    fake_adapter_config config;
    recording_log log;
    std::vector<switchable_adapter> out;
    EXPECT_EQ(list_switchable_adapters(config, scripted_counters({}), out, log),
              result_code::success);
    EXPECT_TRUE(out.empty());
}

TEST(read_interface_traffic, appends_every_row_or_nothing) {
    const std::vector<interface_traffic> rows{{1, 1000, 10}, {2, 2000, 20}};
    const std::vector<interface_traffic> earlier{{9, 9, 9}};
    {
        SCOPED_TRACE("success appends after what is there");
        std::vector<interface_traffic> out = earlier;
        recording_log log;
        EXPECT_EQ(read_interface_traffic(scripted_counters(rows), out, log), result_code::success);
        EXPECT_EQ(out, (std::vector<interface_traffic>{earlier[0], rows[0], rows[1]}));
        EXPECT_TRUE(log.lines().empty());
    }
    {
        // A reader that fails half-way has handed over some rows already.
        SCOPED_TRACE("a failure after some rows hands on none of them");
        std::vector<interface_traffic> out = earlier;
        recording_log log;
        EXPECT_EQ(
            read_interface_traffic(scripted_counters(rows, counters_error::malformed), out, log),
            result_code::adapter_stats_failed);
        EXPECT_EQ(out, earlier);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"Reading the interface traffic counters "
                                           "failed: the kernel's answer was malformed"});
    }
}

} // namespace
