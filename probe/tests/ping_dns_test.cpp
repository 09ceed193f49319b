#include "probe/ping_dns.h"
#include "probe/probe_config.h"
#include "probe/probe_run.h"
#include "probe_test_support.h"
#include "testing/dnsmasq_server.h"
#include "testing/network_namespace.h"
#include "testing/scripted_dns_responder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using reply = scripted_dns_responder::reply;

// ping_dns always asks port 53, so every test runs in a network namespace of
// its own (ctest starts one process per test).
class ping_dns_test : public ::testing::Test {
protected:
    void SetUp() override {
        const auto failure = enter_private_network_namespace();
        if (!failure.empty()) {
            GTEST_SKIP() << failure;
        }
        setenv("VANTORO_TEST_DOMAIN", dnsmasq_server::www_name, 1);
    }
    void TearDown() override { unsetenv("VANTORO_TEST_DOMAIN"); }

    scripted_timing timing;
    console_capture console;
};

TEST_F(ping_dns_test, averages_three_answers_from_port_53_and_resets_between_resolvers) {
    dnsmasq_server ipv6_server({.address = "::1", .port = 53, .extra_config = {}});
    dnsmasq_server ipv4_server({.address = "127.0.0.2", .port = 53, .extra_config = {}});

    std::uint32_t average = 12345;
    ASSERT_EQ(ping_dns("::1", average), result_code::success) << console.text();
    EXPECT_LT(average, 500u);
    EXPECT_EQ(current_probe_config().target_text, "[::1]");

    ASSERT_EQ(ping_dns("127.0.0.2", average), result_code::success) << console.text();
    const auto& config = current_probe_config();
    EXPECT_EQ(config.target_text, "127.0.0.2");
    EXPECT_EQ(config.sent_count, 3u);
    EXPECT_EQ(config.received_count, 3u);
    EXPECT_EQ(config.timeout_ms, 500);
    // Three A queries with a pause after the first two only.
    EXPECT_EQ(timing.sleeps, (std::vector<std::uint32_t>{1000, 1000, 1000, 1000}));
}

TEST_F(ping_dns_test, the_average_is_truncated_to_whole_milliseconds) {
    scripted_dns_responder responder(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.3", 53);
    // Clock readings around each of the three exchanges: 10.2, 11.7 and 12.5 ms.
    scripted_timing clock({0, 10'200'000, 0, 11'700'000, 0, 12'500'000});
    std::uint32_t average = 0;
    ASSERT_EQ(ping_dns("127.0.0.3", average), result_code::success) << console.text();
    EXPECT_EQ(average, 11u);
}

TEST_F(ping_dns_test, any_unanswered_or_refused_query_fails_with_code_3) {
    scripted_dns_responder two_of_three(
        [](std::span<const std::uint8_t> query, std::size_t index) {
            if (index == 1) {
                return std::vector<reply>{};
            }
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.4", 53);
    struct {
        const char* name;
        std::string address;
    } cases[] = {
        {"a resolver that answers two of three", "127.0.0.4"},
        {"address text that is no address", "zz:yy::not"},
        {"an address too long for the vector", std::string(64, '1')},
        {"nobody listening", "127.0.0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t average = 777;
        EXPECT_EQ(ping_dns(c.address, average), result_code::ping_dns_failed);
        EXPECT_EQ(average, 777u);
    }
    EXPECT_EQ(two_of_three.queries_received(), 3u);
}

// Names resolved through a hosts file of the test's own, in the same
// isolation: what the banner shows for a name target and for -a.
TEST_F(ping_dns_test, name_targets_and_reverse_lookup_show_in_the_banner) {
    const auto failure = use_private_hosts_file("127.0.0.2 resolver.vantoro.test\n"
                                                "127.0.0.3 other-name.vantoro.test\n");
    if (!failure.empty()) {
        GTEST_SKIP() << failure;
    }
    dnsmasq_server second({.address = "127.0.0.2", .port = 53, .extra_config = {}});
    dnsmasq_server third({.address = "127.0.0.3", .port = 53, .extra_config = {}});
    struct {
        std::vector<std::string> arguments;
        const char* banner;
    } cases[] = {
        {{"tessaro", "-n", "1", "www.vantoro.test", "resolver.vantoro.test"},
         "\nTessaro resolver.vantoro.test:53 [127.0.0.2] with www.vantoro.test:\n"},
        {{"tessaro", "-a", "-n", "1", "www.vantoro.test", "127.0.0.3"},
         "\nTessaro other-name.vantoro.test:53 [127.0.0.3] with www.vantoro.test:\n"},
        {{"tessaro", "-n", "1", "www.vantoro.test", "127.0.0.3"},
         "\nTessaro 127.0.0.3:53 with www.vantoro.test:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        console_capture output;
        ASSERT_EQ(probe_main(c.arguments), 0) << output.text();
        EXPECT_EQ(output.text().rfind(c.banner, 0), 0u) << output.text();
        EXPECT_EQ(current_probe_config().received_count, 1u);
    }
}

} // namespace
