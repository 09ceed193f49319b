#include "testing/scripted_services.h"
#include "workflows/lookup_model.h"
#include "workflows/ranking.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using workflows::stub_kind;
using workflows::stub_model;

TEST(stub_model_test, the_stub_and_its_time_out_come_from_the_dns_mode_and_resolv_conf) {
    const struct {
        const char* name;
        const char* mode;
        const char* resolv_conf;
        stub_model expected;
    } cases[] = {
        {"glibc's defaults", "default", "nameserver 10.0.0.1\n", {stub_kind::glibc, 5000, 2}},
        {"options set both",
         "default",
         "nameserver 10.0.0.1\noptions timeout:2 attempts:3\n",
         {stub_kind::glibc, 2000, 3}},
        {"the last options line wins, other options are passed over",
         "dnsmasq",
         "options timeout:2\n  options rotate timeout:1 edns0\n",
         {stub_kind::glibc, 1000, 2}},
        {"glibc's clamps",
         "default",
         "options timeout:0 attempts:9\n",
         {stub_kind::glibc, 1000, 5}},
        {"a value that is no number is passed over",
         "default",
         "options timeout:x attempts:1\n",
         {stub_kind::glibc, 5000, 1}},
        {"no file", "", "", {stub_kind::glibc, 5000, 2}},
        {"NetworkManager hands DNS to systemd-resolved",
         "systemd-resolved",
         "options timeout:1\n",
         {stub_kind::resolved, workflows::resolved_retransmit_ms, workflows::resolved_attempts}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workflows::stub_model_of(c.mode, c.resolv_conf), c.expected);
    }
}

// Worked by hand: each server in turn, each lost query costing the
// time-out, round after round.
TEST(stub_model_test, a_lost_query_costs_the_time_out_and_then_the_next_server) {
    const stub_model glibc{stub_kind::glibc, 5000, 2};
    const struct {
        const char* name;
        std::vector<workflows::server_cost> servers;
        double expected;
    } cases[] = {
        {"no loss: the first server's time", {{10, 0}, {50, 0}}, 10},
        {"one in ten lost at the first: a tenth of the time-out and the backup",
         {{10, 0.1}, {50, 0}},
         0.9 * 10 + 0.1 * (5000 + 50)},
        {"a dead first server: every lookup waits the time-out", {{10, 1}, {50, 0}}, 5050},
        {"both dead: every time-out of both rounds", {{10, 1}, {50, 1}}, 4 * 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(workflows::expected_lookup_ms(c.servers, glibc), c.expected, 1e-9);
    }
}

constexpr const char* lossy = "10.0.0.5";
constexpr const char* honest = "10.0.1.8";
constexpr const char* slow = "10.0.2.40";

class pricing_test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VANTORO_DEFAULT_DNS", "223.5.5.5", 1);
        setenv("VANTORO_DEFAULT_BACKUP_DNS", "119.29.29.29", 1);
        services.adapters = {make_adapter(7, 3, "eth-busy", false, "", "")};
        services.list = {{"a", {{lossy, ""}}}, {"b", {{honest, ""}}}, {"c", {{slow, ""}}}};
        services.ping_times = {{lossy, 5}, {honest, 8}, {slow, 40}};
        services.samples = {
            {lossy, {73, 73, 5, 5}}, {honest, {73, 73, 8, 8}}, {slow, {73, 73, 40, 40}}};
    }

    result_code run() { return workflows::auto_done(services, log, probing, result); }

    const dns_info& row(const std::string& address) const {
        const auto found = std::find_if(result.rows.begin(), result.rows.end(),
                                        [&](const dns_info& r) { return r.vip == address; });
        EXPECT_NE(found, result.rows.end()) << address;
        return *found;
    }

    bool logged(const std::string& entry) const {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    journal entries;
    journal_log log{entries};
    scripted_services services{entries};
    auto_done_result_data result;
    workflows::probing_options probing;
};

// Loss and the tail are priced at what they cost an application; a lost
// paced query is one loss among the samples, not a verdict.
TEST_F(pricing_test, loss_and_the_tail_are_priced_through_the_stub) {
    const struct {
        const char* name;
        std::map<std::string, sample_figures> samples;
        std::map<std::string, std::uint32_t> paced; // all three answered, their mean
        stub_model stub;
        const char* expected_write;
    } cases[] = {
        {"the fastest loses one in fifteen: the one 3 ms slower is first, the slow one "
         "a better backup",
         {{lossy, {75, 70, 5, 5}}},
         {},
         {},
         "> set 7 [10.0.1.8] [10.0.2.40]"},
        {"through systemd-resolved a loss costs 500 ms, not 5 s: still behind the one 3 ms "
         "slower, but ahead of one at 60 ms",
         {{lossy, {75, 70, 5, 5}}, {slow, {73, 73, 60, 60}}},
         {},
         {stub_kind::resolved, workflows::resolved_retransmit_ms, workflows::resolved_attempts},
         "> set 7 [10.0.1.8] [10.0.0.5]"},
        {"a jittery one is ranked by its tail",
         {{lossy, {73, 73, 5, 155}}},
         {},
         {},
         "> set 7 [10.0.1.8] [10.0.2.40]"},
        {"a lost paced query among samples otherwise answered is priced, not thrown out",
         {{lossy, {73, 72, 1, 1}}, {honest, {73, 73, 80, 80}}, {slow, {73, 73, 90, 90}}},
         {{honest, 80}, {slow, 90}},
         {},
         "> set 7 [10.0.0.5] [10.0.1.8]"},
        {"one that loses most of its samples stays out, however fast",
         {{lossy, {20, 9, 1, 1}}},
         {},
         {},
         "> set 7 [10.0.1.8] [10.0.2.40]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        entries.clear();
        result = {};
        for (const auto& [address, figures] : c.samples) {
            services.samples[address] = figures;
        }
        if (!c.paced.empty()) {
            services.ping_times = c.paced; // the lossy one lost a paced query
        }
        services.stub = c.stub;

        ASSERT_EQ(run(), result_code::success);
        EXPECT_EQ(entries.back(), c.expected_write);
        if (!c.paced.empty()) {
            // Its line says what the paced queries did, as always.
            EXPECT_TRUE(logged("W ping [10.0.0.5] 超时"));
            EXPECT_EQ(row(lossy).ping_text, "超时");
            EXPECT_TRUE(row(lossy).ranked);
            EXPECT_TRUE(logged("I ping [10.0.0.5] 采样-->[应答72/73 中位1.0ms p90 1.0ms]"));
        }
    }
}

// Worked by hand through glibc's defaults: the lossy resolver's figure is
// its answer time plus a share of the time-out and of itself as backup.
TEST_F(pricing_test, the_figure_is_the_expected_lookup_time) {
    services.samples[lossy] = {75, 70, 5, 5};
    services.uncached = {{lossy, {40, 1, false, 3, 30, 30, 30}}, {honest, {20, 0, false}}};
    ASSERT_EQ(run(), result_code::success);
    const double p = 5.0 / 75;
    const double cached =
        (1 - p) * 5 +
        p * (5000 + (1 - p) * 5 + p * (5000 + 5 * (1 - p) + p * (5000 + 5 * (1 - p) + p * 5000)));
    const double q = 1.0 / 3;
    const double uncached =
        (1 - q) * 30 + q * (5000 + (1 - q) * 30 +
                            q * (5000 + 30 * (1 - q) + q * (5000 + 30 * (1 - q) + q * 5000)));
    EXPECT_NEAR(row(lossy).ranking_ms, 0.8 * cached + 0.2 * uncached, 1e-6);
    // Without a count of lookups the mean stands for the answer time, as
    // before samples were taken.
    EXPECT_NEAR(row(honest).ranking_ms, 0.8 * 8 + 0.2 * 20, 1e-9);
}

// A resolver that has no honest reply for any fresh name does not recurse
// for this job: never ranked, never written.
TEST_F(pricing_test, a_resolver_that_lost_every_uncached_lookup_is_never_chosen) {
    services.uncached = {{lossy, {1000, 3, false, 3, 0, 0, 0}}};
    services.samples[lossy] = {73, 73, 1, 1};
    ASSERT_EQ(run(), result_code::success);
    EXPECT_FALSE(row(lossy).ranked);
    EXPECT_EQ(row(lossy).chosen, dns_info::pick::none);
    EXPECT_EQ(entries.back(), "> set 7 [10.0.1.8] [10.0.2.40]");
}

} // namespace

namespace {

uncached_figures zone_and_nowhere(bool zone_address, std::string address,
                                  std::uint32_t nowhere_lost, bool nowhere_redirects) {
    uncached_figures figures;
    figures.mean_ms = 20;
    figures.sent = 3;
    figures.answered_mean_ms = 20;
    figures.redirects = zone_address;
    if (zone_address) {
        figures.zone_addresses = {address, address, address};
    }
    figures.nowhere_sent = 4;
    figures.nowhere_lost = nowhere_lost;
    figures.nowhere_redirects = nowhere_redirects;
    figures.nowhere_mean_ms = 30;
    return figures;
}

} // namespace

// A wildcard in the uncached zone makes every honest resolver give an
// address for its fresh names; the names that exist nowhere still tell the
// real redirector apart.
TEST_F(pricing_test, a_wildcard_in_the_zone_is_seen_and_the_names_that_exist_nowhere_decide) {
    constexpr const char* liar = "10.0.3.1";
    services.list.push_back({"d", liar, ""});
    services.ping_times[liar] = 1;
    services.samples[liar] = {73, 73, 1, 1};
    services.uncached = {{lossy, zone_and_nowhere(true, "192.0.2.99", 0, false)},
                         {honest, zone_and_nowhere(true, "192.0.2.99", 0, false)},
                         {slow, zone_and_nowhere(true, "192.0.2.99", 0, false)},
                         {liar, zone_and_nowhere(true, "198.51.100.7", 0, true)}};
    ASSERT_EQ(run(), result_code::success);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.find("泛解析") != e.npos; }),
              1);
    EXPECT_TRUE(
        logged("W 未缓存测试域[baidu.com]有泛解析（不同运营商的DNS为随机域名给出同一地址"
               "[192.0.2.99]），不以它判断劫持和未缓存耗时，改用不存在的顶级域名下的随机域名"));
    for (const char* address : {lossy, honest, slow}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(row(address).redirects);
        EXPECT_TRUE(row(address).ranked);
        EXPECT_TRUE(row(address).zone_wildcard);
        // Timed by the names that exist nowhere instead.
        EXPECT_DOUBLE_EQ(row(address).uncached_ms, 30);
    }
    EXPECT_TRUE(row(liar).redirects);
    EXPECT_EQ(row(liar).chosen, dns_info::pick::none);
    EXPECT_TRUE(logged("W DNS[10.0.3.1]把不存在的域名解析为地址（劫持），不会被选用"));
    EXPECT_EQ(entries.back(), "> set 7 [10.0.0.5] [10.0.1.8]");
}

// Without a wildcard, an address for the zone's names marks the resolver,
// with its line once all are measured.
TEST_F(pricing_test, an_address_for_the_zone_names_alone_still_marks_a_redirector) {
    services.uncached = {{lossy, zone_and_nowhere(true, "198.51.100.7", 0, false)},
                         {honest, zone_and_nowhere(false, "", 0, false)},
                         {slow, zone_and_nowhere(false, "", 0, false)}};
    ASSERT_EQ(run(), result_code::success);
    EXPECT_TRUE(row(lossy).redirects);
    EXPECT_TRUE(logged("W DNS[10.0.0.5]把不存在的域名解析为地址（劫持），不会被选用"));
    EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                             [](const std::string& e) { return e.find("泛解析") != e.npos; }));
    EXPECT_EQ(entries.back(), "> set 7 [10.0.1.8] [10.0.2.40]");
}

// A server that answers only its own zone (NXDOMAIN there, REFUSED for every
// other name) is no resolver, however fast: it is never written, as first or
// as backup.
TEST_F(pricing_test, a_server_that_answers_only_its_own_zone_is_never_written) {
    services.uncached = {{lossy, zone_and_nowhere(false, "", 4, false)},
                         {honest, zone_and_nowhere(false, "", 0, false)},
                         {slow, zone_and_nowhere(false, "", 4, false)}};
    services.samples[lossy] = {73, 73, 1, 1};
    services.adapters.front().dns_1 = slow; // the adapter's own is one of them
    ASSERT_EQ(run(), result_code::success);
    EXPECT_FALSE(row(lossy).ranked);
    EXPECT_FALSE(row(slow).ranked);
    EXPECT_TRUE(logged("I DNS[10.0.2.40]无应答、劫持或不能解析其他域名，不作为备用DNS"));
    EXPECT_EQ(row(lossy).chosen, dns_info::pick::none);
    EXPECT_EQ(row(slow).chosen, dns_info::pick::none);
    const auto write = entries.back();
    EXPECT_TRUE(write.starts_with("> set 7 [10.0.1.8] ")) << write;
    EXPECT_EQ(write.find(lossy), std::string::npos) << write;
    EXPECT_EQ(write.find(slow), std::string::npos) << write;
}

// The pair in use is judged as the stub uses it: its first server is asked
// for every lookup, so a dead or lying first server is replaced whatever its
// second is worth, and a dead backup costs nothing while the first answers.
TEST_F(pricing_test, the_pair_in_use_is_kept_only_when_its_first_servers_answer_honestly) {
    constexpr const char* dead = "10.0.9.1";
    constexpr const char* liar = "10.0.9.2";
    constexpr const char* fast_ipv6 = "2001:db8::53";
    constexpr const char* dead_ipv6 = "2001:db8::dead";
    constexpr const char* best = lossy; // without loss here: 5 ms, the best of the list
    const struct {
        const char* name;
        std::string dns_1, dns_2, dns6_1;
        bool kept;
    } cases[] = {
        {"a dead first server beside the best as second is replaced", dead, best, "", false},
        {"a redirecting first server beside the best is replaced", liar, best, "", false},
        {"the best first with a dead second is kept", best, dead, "", true},
        {"two dead IPv4 servers beside a fast IPv6 one are replaced", dead, dead, fast_ipv6, false},
        {"the best first and a fast IPv6 one are kept", best, slow, fast_ipv6, true},
        {"a fast IPv6 server alone in use is kept", "", "", fast_ipv6, true},
        {"a dead IPv6 server alone in use is replaced", "", "", dead_ipv6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        entries.clear();
        result = {};
        services.ipv6 = true;
        services.ping_times[liar] = 1;
        services.samples[liar] = {73, 73, 1, 1};
        services.ping_times[fast_ipv6] = 2;
        services.uncached = {{liar, zone_and_nowhere(false, "", 0, true)}};
        auto& info = services.adapters.front();
        info.dns_1 = c.dns_1;
        info.dns_2 = c.dns_2;
        info.dns6_1 = c.dns6_1;

        ASSERT_EQ(run(), result_code::success);
        const auto writes = std::count_if(entries.begin(), entries.end(),
                                          [](const auto& e) { return e.starts_with("> set "); });
        EXPECT_EQ(writes, c.kept ? 0 : 1);
        const std::string first = c.dns_1.empty() ? c.dns6_1 : c.dns_1;
        if (c.kept) {
            EXPECT_TRUE(entries.back().starts_with("I 当前DNS[" + first + "]预期耗时["))
                << entries.back();
        } else {
            EXPECT_TRUE(entries.back().starts_with("> set 7 [10.0.0.5] ")) << entries.back();
            EXPECT_TRUE(logged("I 当前首选DNS[" + first +
                               "]无应答、劫持或不能解析其他域名，不保留当前DNS"));
        }
    }
}
