/*
 * Drives the refresh, switch and restore workflows against scripted services and checks the result
 * code, the result struct and the journal. A test scripts the lists, times and outcomes, calls one
 * workflow, then reads back what it did. Log lines (I, W, E) and service calls (lines starting
 * with ">") land in the same journal, so a test can check their order relative to each other as
 * well as their text. Table tests reuse one fixture for all their rows, so each row clears the
 * journal and whatever recorded probes it compares before it calls the workflow.
 */
#include "testing/scripted_services.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// The aliases below give each workflow its own suite name over this one fixture. GoogleTest builds
// a new object for each test, so scripted state carries over between the rows of a table but not
// between tests.
class workflow_test : public ::testing::Test {
protected:
    // Matches a whole entry exactly, its level letter included, and says nothing about where it
    // stands. Tests that care about position use front(), back() or compare the whole journal.
    bool logged(const std::string& entry) const {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    // Must stay declared before log and services: members are initialised in declaration order,
    // and both are constructed with this journal.
    journal entries;
    journal_log log{entries};
    scripted_services services{entries};
    workflows::probing_options probing;
};

using freshen_dns_test = workflow_test;

// The list order is 30, 99, 10, 20 by last octet and the rows must come out as 10, 20, 30, 99, so
// neither the view order nor the order of arrival can pass for the sort by answer time.
TEST_F(freshen_dns_test, rows_come_fastest_first_with_silent_resolvers_last) {
    services.list = {{"north", {{"10.0.0.30", "99%"}, {"10.0.0.99", "50%"}}},
                     {"south", {{"10.0.0.10", "98%"}, {"10.0.0.20", "97%"}}}};
    services.ping_times = {{"10.0.0.30", 30}, {"10.0.0.10", 10}, {"10.0.0.20", 20}};
    freshen_dns_info_result_data result;

    ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);

    std::vector<std::vector<std::string>> shown;
    for (const auto& row : result.rows) {
        shown.push_back({row.vip, row.uptime, row.ping_text, row.view});
    }
    const std::vector<std::vector<std::string>> expected = {{"10.0.0.10", "98%", "10ms", "south"},
                                                            {"10.0.0.20", "97%", "20ms", "south"},
                                                            {"10.0.0.30", "99%", "30ms", "north"},
                                                            {"10.0.0.99", "50%", "超时", "north"}};
    EXPECT_EQ(shown, expected);
    // The wait for the silent resolver is part of the duration: the three answer times alone make
    // 10 + 20 + 30 = 60 ms. An exact figure can be expected because time comes from the scripted
    // clock.
    EXPECT_EQ(result.elapsed, "1560ms");
    EXPECT_EQ(entries.front(), "I 正在刷新DNS列表...");
    EXPECT_TRUE(logged("I 获取到[4个]DNS信息, 开始测速..."));
    EXPECT_TRUE(logged("I ping [10.0.0.10]-->[10ms]"));
    EXPECT_TRUE(logged("E ping [10.0.0.99] 超时"));
    // Probing walks the views in list order, each resolver once; the sort touches the rows only.
    EXPECT_EQ(services.probed,
              (std::vector<std::string>{"10.0.0.30", "10.0.0.99", "10.0.0.10", "10.0.0.20"}));
    // Each probe must be announced directly before it starts, with nothing in between. substr(7)
    // cuts off "> ping " and leaves the address. The loop starts at 1 because it looks one entry
    // back.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].starts_with("> ping ")) {
            EXPECT_EQ(entries[i - 1], "I 正在ping [" + entries[i].substr(7) + "]...");
        }
    }
}

TEST_F(freshen_dns_test, resolvers_are_probed_in_list_order_and_silent_ones_keep_it) {
    // The addresses are deliberately out of numeric order, so a sort by address, or one that does
    // not keep equal elements in place, would show up among the five silent resolvers.
    services.list = {{"only",
                      {{"10.0.0.5", ""},
                       {"10.0.0.2", ""},
                       {"10.0.0.6", ""},
                       {"10.0.0.1", ""},
                       {"10.0.0.4", ""},
                       {"10.0.0.3", ""}}}};
    services.ping_times = {{"10.0.0.4", 4000}};
    freshen_dns_info_result_data result;

    ASSERT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);

    EXPECT_EQ(services.probed, (std::vector<std::string>{"10.0.0.5", "10.0.0.2", "10.0.0.6",
                                                         "10.0.0.1", "10.0.0.4", "10.0.0.3"}));
    std::vector<std::string> order;
    for (const auto& row : result.rows) {
        order.push_back(row.vip);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.4", "10.0.0.5", "10.0.0.2", "10.0.0.6",
                                               "10.0.0.1", "10.0.0.3"}));
}

// A failed download returns its own code and stops after the request, while an empty list is a
// success that still logs its count. In both cases the duration is filled in.
TEST_F(freshen_dns_test, without_a_list_or_resolvers_there_are_no_rows_but_a_duration) {
    using rc = result_code;
    const struct {
        const char* name;
        rc download;
        listed_views list;
        rc expected;
        const char* last_line;
    } cases[] = {
        {"service unreachable",
         rc::dns_list_network_error,
         {},
         rc::dns_list_network_error,
         "> request list"},
        {"document refused",
         rc::dns_data_request_refused,
         {},
         rc::dns_data_request_refused,
         "> request list"},
        {"views without resolvers",
         rc::success,
         {{"a", {}}, {"b", {}}, {"c", {}}},
         rc::success,
         "I 获取到[0个]DNS信息, 开始测速..."},
        {"empty list", rc::success, {}, rc::success, "I 获取到[0个]DNS信息, 开始测速..."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.download_results = {row.download};
        services.list = row.list;
        // Starting from a value other than zero shows that the duration is the difference of two
        // readings: a bare reading would give 42ms, not 0ms.
        services.clock = 42;
        freshen_dns_info_result_data result;

        EXPECT_EQ(workflows::freshen_dns(services, log, probing, result), row.expected);
        EXPECT_TRUE(result.rows.empty());
        EXPECT_EQ(result.elapsed, "0ms");
        // After a download the servers in use are read and counted with the
        // list's resolvers, and nothing is probed (the adapter has none):
        // three views without a resolver are no resolver.
        EXPECT_EQ(entries.back(), row.last_line);
        EXPECT_TRUE(services.probed.empty());
    }
}

using freshen_adapter_test = workflow_test;

// An adapter with automatic DNS shows the automatic label in both columns, even though addresses
// are known for it. A fixed one shows its addresses, and missing ones stay empty.
TEST_F(freshen_adapter_test, rows_follow_the_listing_and_show_automatic_servers_as_such) {
    services.adapters = {make_adapter(1, 2, "wifi (wlan0)", true, "10.0.0.1", "10.0.0.2"),
                         make_adapter(70000, 12, "lan (eth0)", false, "10.0.0.3", ""),
                         make_adapter(5, 6, "bare (eth1)", false, "", "")};
    freshen_adapter_info_result_data result;

    ASSERT_EQ(workflows::freshen_adapter(services, log, result), result_code::success);

    const std::vector<adapter_row> expected = {
        {1u, "wifi (wlan0)", "自动获取", "自动获取", true},
        {70000u, "lan (eth0)", "10.0.0.3", ""},
        {5u, "bare (eth1)", "", ""},
    };
    EXPECT_EQ(result.rows, expected);
    EXPECT_EQ(result.elapsed, "0ms");
    // The refresh logs nothing of its own; the caller reports the outcome.
    EXPECT_EQ(entries, journal{"> list adapters"});
}

// Unlike the list refresh, which reports a duration even on failure, this one writes neither rows
// nor duration. An adapter is scripted so that the empty rows can only come from the failed
// listing.
TEST_F(freshen_adapter_test, a_failed_listing_leaves_the_result_untouched) {
    services.listing_results = {result_code::adapter_stats_alloc_failed};
    services.adapters = {make_adapter(1, 2, "wifi", true, "", "")};
    freshen_adapter_info_result_data result;

    EXPECT_EQ(workflows::freshen_adapter(services, log, result),
              result_code::adapter_stats_alloc_failed);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.elapsed.empty());
}

using switch_adapter_dns_test = workflow_test;

// The second server is the adapter's first one, or its second one if the first is already the
// chosen resolver. If that candidate is empty, the chosen address is written twice. With only a
// second server B set, the empty first one is the candidate, so B is not used.
TEST_F(switch_adapter_dns_test, the_chosen_resolver_goes_first_and_a_current_server_second) {
    const std::string a = "10.0.0.1", b = "10.0.0.2", c = "10.0.0.3";
    // Larger than 16 bits on purpose: 70007 - 65536 = 4471, so a key cut to its low half would
    // name another adapter. The rows below check both the lookup and the write with it.
    const adapter_key key = 70007;
    const struct {
        const char* name;
        std::string dns_1, dns_2;
        std::string chosen;
        adapter_key key;
        result_code listing;
        std::string expected_write;
    } cases[] = {
        {"A,B choose C", a, b, c, key, result_code::success, "> set 70007 [10.0.0.3] [10.0.0.1]"},
        {"C,B choose C", c, b, c, key, result_code::success, "> set 70007 [10.0.0.3] [10.0.0.2]"},
        {"C,none choose C", c, "", c, key, result_code::success,
         "> set 70007 [10.0.0.3] [10.0.0.3]"},
        {"C,C choose C", c, c, c, key, result_code::success, "> set 70007 [10.0.0.3] [10.0.0.3]"},
        {"no servers choose C", "", "", c, key, result_code::success,
         "> set 70007 [10.0.0.3] [10.0.0.3]"},
        {"only a second server", "", b, c, key, result_code::success,
         "> set 70007 [10.0.0.3] [10.0.0.3]"},
        {"same low 16 bits, other adapter: not found", a, b, c, 70007 & 0xFFFF,
         result_code::success, "> set 4471 [10.0.0.3] [10.0.0.3]"},
        {"adapter gone: the whole key is still written", a, b, c, 70, result_code::success,
         "> set 70 [10.0.0.3] [10.0.0.3]"},
        {"listing fails: the switch goes on", a, b, c, key, result_code::enum_adapters_failed,
         "> set 70007 [10.0.0.3] [10.0.0.3]"},
        {"comparison is exact", "10.0.0.3 ", b, c, key, result_code::success,
         "> set 70007 [10.0.0.3] [10.0.0.3 ]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.adapters = {make_adapter(9, 9, "other", false, "10.0.0.9", ""),
                             make_adapter(70007, 3, "chosen", true, row.dns_1, row.dns_2)};
        // The listing only serves to find a second server, so when it fails the switch still goes
        // ahead with the chosen address in both places.
        services.listing_results = {row.listing};

        EXPECT_EQ(workflows::switch_adapter_dns(services, log, row.key, row.chosen),
                  result_code::success);
        // Comparing the whole journal pins the switch to one listing followed by one write, with
        // no log line of its own.
        EXPECT_EQ(entries, (journal{"> list adapters", row.expected_write}));
    }
}

// Over DNS over TLS the chosen resolver is the only server: the adapter's
// current one has no certificate for the name.
TEST_F(switch_adapter_dns_test, over_tls_the_chosen_resolver_stands_alone_with_its_name) {
    services.adapters = {make_adapter(70007, 3, "chosen", false, "10.0.0.1", "10.0.0.2")};
    // The options are filled by position: the zone to check with, the force flag, then the name
    // for TLS. The empty zone turns the redirection check off.
    EXPECT_EQ(workflows::switch_adapter_dns(services, log, 70007, "10.0.0.3", nullptr,
                                            {"", false, "dot.example"}),
              result_code::success);
    EXPECT_EQ(entries, (journal{"> set 70007 [10.0.0.3] [10.0.0.3] [] [] tls[dot.example]"}));
}

TEST_F(switch_adapter_dns_test, the_write_result_is_returned) {
    services.adapters = {make_adapter(7, 3, "chosen", false, "10.0.0.1", "")};
    // Called before write_result is scripted, so this code belongs to the empty address and not to
    // a scripted failure.
    EXPECT_EQ(workflows::switch_adapter_dns(services, log, 7, ""), result_code::dns_ip_invalid);
    services.write_result = result_code::wmi_init_failed;
    EXPECT_EQ(workflows::switch_adapter_dns(services, log, 7, "10.0.0.5"),
              result_code::wmi_init_failed);
}

// The figures of the redirection check: the zone's three names (how many
// came back with an address), then four names under com/net.
uncached_figures checked(std::size_t zone_addresses, bool nowhere_redirects) {
    uncached_figures figures{40, 0, zone_addresses > 0};
    figures.sent = 3;
    // The number of addresses against the three names sent is what separates the cases: two of
    // three cannot be a wildcard, which would have covered all of them, while three of three can.
    figures.zone_addresses.assign(zone_addresses, "192.0.2.80");
    figures.nowhere_sent = 4;
    figures.nowhere_redirects = nowhere_redirects;
    return figures;
}

// A resolver that answers names that do not exist is written only when the
// user insists; one that could not be asked is not known to lie. The names
// under com/net are asked as in the one-click job: they catch a resolver
// that spares the zone, and a zone whose every name has an address while
// com/net are answered honestly holds a wildcard, not a lie.
TEST_F(switch_adapter_dns_test, a_redirecting_resolver_is_written_only_when_forced) {
    const std::vector<std::string> tlds = {"com", "net"};
    // The last two rows carry the worst figures and still succeed with no check made: force and an
    // empty zone skip the question altogether instead of overruling its answer.
    const struct {
        const char* name;
        uncached_figures figures;
        bool force;
        std::string zone;
        result_code expected;
        std::size_t checks;
    } cases[] = {
        {"honest", checked(0, false), false, "nx.test", result_code::success, 1},
        {"redirects some of the zone", checked(2, false), false, "nx.test",
         result_code::resolver_redirects, 1},
        {"spares the zone, redirects com/net", checked(0, true), false, "nx.test",
         result_code::resolver_redirects, 1},
        {"every zone name has an address, com/net honest: a wildcard", checked(3, false), false,
         "nx.test", result_code::success, 1},
        {"every name has an address", checked(3, true), false, "nx.test",
         result_code::resolver_redirects, 1},
        {"redirects, forced", checked(3, true), true, "nx.test", result_code::success, 0},
        {"no zone to check with", checked(3, true), false, "", result_code::success, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.uncached_probed.clear();
        services.uncached_tlds_asked.clear();
        services.uncached = {{"10.0.0.5", row.figures}};

        EXPECT_EQ(workflows::switch_adapter_dns(services, log, 7, "10.0.0.5", nullptr,
                                                {row.zone, row.force, "", {}, tlds}),
                  row.expected);
        EXPECT_EQ(services.uncached_probed.size(), row.checks);
        for (const auto& asked : services.uncached_tlds_asked) {
            EXPECT_EQ(asked, tlds);
        }
        // The expectation hangs on the row's name: the wildcard line must appear exactly when the
        // name ends in "a wildcard". Renaming a row can therefore change what is tested.
        EXPECT_EQ(
            std::any_of(entries.begin(), entries.end(),
                        [](const std::string& e) { return e.find("泛解析") != std::string::npos; }),
            std::string(row.name).ends_with("a wildcard"));
        // A write, if there is one, is the last thing in the journal, so a refused resolver must
        // leave some other entry there.
        const bool written = entries.back().starts_with("> set 7 [10.0.0.5]");
        EXPECT_EQ(written, row.expected == result_code::success) << entries.back();
        EXPECT_EQ(logged("E DNS[10.0.0.5]把不存在的域名解析为地址（劫持），未切换"),
                  row.expected == result_code::resolver_redirects);
    }
}

// Figures whose zone names all got `outcome` (an address: 192.0.2.80), with
// the names that exist nowhere answered honestly.
uncached_figures zone_names_got(zone_name_outcome outcome) {
    // With address as outcome this is the ambiguous case, three of three in the zone and honest
    // under com/net. With another outcome no zone address is recorded at all.
    uncached_figures figures = checked(outcome == zone_name_outcome::address ? 3 : 0, false);
    for (const char* name : {"aaaa.nx.test", "bbbb.nx.test", "cccc.nx.test"}) {
        figures.zone_answers.push_back(
            {name, outcome, outcome == zone_name_outcome::address ? "192.0.2.80" : ""});
    }
    return figures;
}

// Alone, a resolver that gives an address for every name of the zone while
// honest under com/net may be facing a wildcard or lying in that zone alone:
// the first reference that answers is asked the very same names, and its
// NXDOMAIN for one of them settles it. No reference answering leaves the
// wildcard reading, and says so.
TEST_F(switch_adapter_dns_test, a_reference_tells_a_lie_in_the_zone_from_a_wildcard) {
    using outcome = zone_name_outcome;
    const std::vector<std::string> names = {"aaaa.nx.test", "bbbb.nx.test", "cccc.nx.test"};
    // One name does not exist and two have addresses. The address list is shortened as well, so
    // that it agrees with the answers given name by name.
    auto partly = zone_names_got(outcome::address);
    partly.zone_answers.front() = {"aaaa.nx.test", outcome::does_not_exist};
    partly.zone_addresses.pop_back();
    const auto judged = zone_names_got(outcome::address);
    const struct {
        const char* name;
        uncached_figures judged;
        std::string dns_1, dns_2;
        // A reference missing from this map is silent. That is how a row makes the workflow move
        // on to the next one.
        std::map<std::string, uncached_figures> references;
        result_code expected;
        std::vector<std::string> asked; // after the resolver itself
        std::string reference_line;
    } cases[] = {
        {"the adapter's first server hears NXDOMAIN: a lie",
         judged,
         "10.0.0.1",
         "10.0.0.2",
         {{"10.0.0.1", zone_names_got(outcome::does_not_exist)}},
         result_code::resolver_redirects,
         {"10.0.0.1"},
         "I 参照DNS[10.0.0.1]称随机域名[aaaa.nx.test]不存在，DNS[10.0.0.5]却解析为[192.0.2.80]"},
        {"the adapter's servers silent, the public pair's first hears NXDOMAIN",
         judged,
         "10.0.0.1",
         "10.0.0.2",
         {{"10.0.0.8", zone_names_got(outcome::does_not_exist)}},
         result_code::resolver_redirects,
         {"10.0.0.1", "10.0.0.2", "10.0.0.8"},
         "I 参照DNS[10.0.0.8]称随机域名[aaaa.nx.test]不存在，DNS[10.0.0.5]却解析为[192.0.2.80]"},
        {"the resolver in use is not its own reference",
         judged,
         "10.0.0.5",
         "10.0.0.2",
         {{"10.0.0.2", zone_names_got(outcome::does_not_exist)}},
         result_code::resolver_redirects,
         {"10.0.0.2"},
         "I 参照DNS[10.0.0.2]称随机域名[aaaa.nx.test]不存在，DNS[10.0.0.5]却解析为[192.0.2.80]"},
        {"the reference gets addresses too: a wildcard",
         judged,
         "10.0.0.1",
         "10.0.0.2",
         {{"10.0.0.1", zone_names_got(outcome::address)}},
         result_code::success,
         {"10.0.0.1"},
         ""},
        {"no reference answers: a wildcard, with a line",
         judged,
         "10.0.0.1",
         "",
         {},
         result_code::success,
         {"10.0.0.1", "10.0.0.8", "10.0.0.9"},
         "W 没有参照DNS应答未缓存测试域[nx.test]的随机域名，无法区分泛解析和劫持，按泛解析处理"},
        {"some zone names said not to exist: a lie, no reference needed",
         partly,
         "10.0.0.1",
         "10.0.0.2",
         {{"10.0.0.1", zone_names_got(outcome::address)}},
         result_code::resolver_redirects,
         {},
         ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.uncached_probed.clear();
        services.uncached_names_asked.clear();
        services.adapters = {make_adapter(7, 3, "eth", false, row.dns_1, row.dns_2)};
        // Replacing the whole map drops the references of the row before. The judged resolver has
        // to be added afterwards, or this assignment would remove it.
        services.uncached = row.references;
        services.uncached["10.0.0.5"] = row.judged;

        EXPECT_EQ(workflows::switch_adapter_dns(
                      services, log, 7, "10.0.0.5", nullptr,
                      {"nx.test", false, "", {}, {"com", "net"}, {"10.0.0.8", "10.0.0.9"}}),
                  row.expected);
        std::vector<std::string> probed = {"10.0.0.5 nx.test"};
        for (const auto& reference : row.asked) {
            probed.push_back(reference + " nx.test");
        }
        EXPECT_EQ(services.uncached_probed, probed);
        // An ASSERT, because the loop below indexes the recorded names by the size of probed and
        // would run past the end if fewer had been recorded.
        ASSERT_EQ(services.uncached_names_asked.size(), probed.size());
        // The judged resolver is asked without given names. The references must then get exactly
        // the names from its answers, since an NXDOMAIN for some other random name would not
        // contradict it.
        EXPECT_TRUE(services.uncached_names_asked.front().empty());
        for (std::size_t i = 1; i < probed.size(); ++i) {
            EXPECT_EQ(services.uncached_names_asked[i], names) << probed[i];
        }
        if (!row.reference_line.empty()) {
            EXPECT_TRUE(logged(row.reference_line));
        }
        const bool written = entries.back().starts_with("> set 7 [10.0.0.5]");
        EXPECT_EQ(written, row.expected == result_code::success) << entries.back();
        EXPECT_EQ(std::any_of(entries.begin(), entries.end(),
                              [](const std::string& e) {
                                  // The opening bracket matters: the warning that no reference
                                  // answered also mentions a wildcard, but without the bracket, so
                                  // it does not pass for the wildcard line itself.
                                  return e.find("泛解析（") != std::string::npos ||
                                         e.find("全部有地址") != std::string::npos;
                              }),
                  row.expected == result_code::success);
    }
}

// The key 70000 does not fit in 16 bits either and must arrive uncut. A restore needs no second
// server, so no listing comes before it, and a failure is handed back as it is.
TEST_F(switch_adapter_dns_test, restore_goes_to_the_whole_key_and_returns_its_result) {
    services.write_result = result_code::switch_adapter_dns_failed;
    EXPECT_EQ(workflows::restore_adapter_dns(services, log, 70000),
              result_code::switch_adapter_dns_failed);
    EXPECT_EQ(entries, journal{"> restore 70000"});
}

} // namespace
