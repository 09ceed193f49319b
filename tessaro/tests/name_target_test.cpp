#include "tessaro/probe_config.h"
#include "tessaro_test_support.h"
#include "testing/dnsmasq_server.h"
#include "testing/network_namespace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The resolvers of these runs listen on port 53, as a name target always
// asks it, so every test runs in a network namespace of its own (ctest starts
// one process per test).
class ping_dns_test : public ::testing::Test {
protected:
    void SetUp() override {
        const auto failure = enter_private_network_namespace();
        if (!failure.empty()) {
            GTEST_SKIP() << failure;
        }
    }
};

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
        probe_config config;
        ASSERT_EQ(run_test_probe(config, c.arguments), 0) << output.text();
        EXPECT_EQ(output.text().rfind(c.banner, 0), 0u) << output.text();
        EXPECT_EQ(config.received_count, 1u);
    }
}

} // namespace
