// The switchable-adapter list against the NetworkManager stand-in and the
// kernel's own counters, in a network namespace the test makes (root only;
// skipped with the reason otherwise), with traffic the test sends itself as
// raw frames through the stand-in devices' veth pairs.
#include "adapters/adapter_dns.h"
#include "adapters/linux/nm_adapter_config.h"
#include "testing/network_namespace.h"
#include "testing/nm_standin_fixture.h"
#include "testing/recording_log.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace {

TEST(kernel_interface_counters, the_adapter_that_received_most_is_listed_first) {
    if (const auto why = enter_private_network(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    nm_standin standin;
    ASSERT_EQ(standin.start(), "");
    ASSERT_EQ(send_frames("vt-static1-p", 200, 1000), "");
    ASSERT_EQ(send_frames("vt-nodns-p", 20, 1000), "");

    nm_adapter_config config;
    recording_log log;
    std::vector<adapter_info> out;
    ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].key(), 4u); // vt-static1
    EXPECT_EQ(out[0].interface_index, if_nametoindex("vt-static1"));
    EXPECT_GE(out[0].received_octets, 200u * 1000u);
    EXPECT_EQ(out[1].key(), 5u); // vt-nodns
    EXPECT_GE(out[1].received_octets, 20u * 1000u);
    EXPECT_LT(out[1].received_octets, out[0].received_octets);
    // The frames left through the peers: the adapters' own sides sent nothing.
    EXPECT_LT(out[0].sent_octets, 200u * 1000u);
}

} // namespace
