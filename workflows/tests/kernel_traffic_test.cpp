// The switchable-adapter list against the NetworkManager stand-in and the
// kernel's own counters, in a network namespace the test makes (root only;
// skipped with the reason otherwise), with traffic the test sends itself as
// raw frames through the stand-in devices' veth pairs.
#include "adapters/linux/nm_adapter_config.h"
#include "testing/nm_standin_fixture.h"
#include "testing/recording_log.h"
#include "workflows/switchable_adapters.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class descriptor {
public:
    explicit descriptor(int value) : fd(value) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int get() const { return fd; }

private:
    int fd;
};

// Sends raw Ethernet frames out of `from`; its veth peer receives them.
void send_frames(const char* from, int count, std::size_t frame_size) {
    descriptor raw(socket(AF_PACKET, SOCK_RAW, htons(0x88B5)));
    ASSERT_GE(raw.get(), 0) << std::strerror(errno);
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_ifindex = static_cast<int>(if_nametoindex(from));
    link.sll_halen = ETH_ALEN;
    std::memset(link.sll_addr, 0xFF, ETH_ALEN);
    std::vector<unsigned char> frame(frame_size, 0);
    std::memset(frame.data(), 0xFF, ETH_ALEN); // broadcast destination
    frame[12] = 0x88;                          // local experimental ethertype
    frame[13] = 0xB5;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(sendto(raw.get(), frame.data(), frame.size(), 0,
                         reinterpret_cast<sockaddr*>(&link), sizeof link),
                  static_cast<ssize_t>(frame.size()));
    }
}

TEST(kernel_interface_counters, the_adapter_that_received_most_is_listed_first) {
    if (const auto why = enter_private_network(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    nm_standin standin;
    ASSERT_EQ(standin.start(), "");
    send_frames("vt-static1-p", 200, 1000);
    send_frames("vt-nodns-p", 20, 1000);

    nm_adapter_config config;
    recording_log log;
    std::vector<switchable_adapter> out;
    ASSERT_EQ(list_switchable_adapters(config, out, log), result_code::success);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].key(), 4u); // vt-static1
    EXPECT_EQ(out[0].info.interface_index, if_nametoindex("vt-static1"));
    EXPECT_GE(out[0].received_octets, 200u * 1000u);
    EXPECT_EQ(out[1].key(), 5u); // vt-nodns
    EXPECT_GE(out[1].received_octets, 20u * 1000u);
    EXPECT_LT(out[1].received_octets, out[0].received_octets);
    // The frames left through the peers: the adapters' own sides sent nothing.
    EXPECT_LT(out[0].sent_octets, 200u * 1000u);
}

} // namespace
