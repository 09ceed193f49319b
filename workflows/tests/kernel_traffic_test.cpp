// The interface table against the kernel, in a network namespace the test
// makes (root only; skipped with the reason otherwise), with traffic the test
// sends itself: on the namespace's loopback, and as raw frames through the
// stand-in devices' veth pairs.
#include "adapters/linux/nm_adapter_config.h"
#include "testing/nm_standin_fixture.h"
#include "testing/recording_log.h"
#include "workflows/switchable_adapters.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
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

std::string enter_bare_namespace() {
    if (geteuid() != 0) {
        return "needs root to make a network namespace";
    }
    if (unshare(CLONE_NEWNET) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    descriptor control(socket(AF_INET, SOCK_DGRAM, 0));
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
        return "cannot read lo's flags";
    }
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(control.get(), SIOCSIFFLAGS, &request) != 0) {
        return "cannot bring lo up";
    }
    return {};
}

interface_traffic row_of(const std::vector<interface_traffic>& rows, unsigned index) {
    const auto found = std::ranges::find(rows, index, &interface_traffic::interface_index);
    return found != rows.end() ? *found : interface_traffic{};
}

TEST(kernel_interface_table, loopback_counters_grow_by_what_the_test_sends) {
    if (const auto why = enter_bare_namespace(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const unsigned lo = if_nametoindex("lo");
    descriptor receiver(socket(AF_INET, SOCK_DGRAM, 0));
    descriptor sender(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(receiver.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    recording_log log;
    std::vector<interface_traffic> before;
    ASSERT_EQ(read_interface_traffic(before, log), result_code::success);
    constexpr int datagrams = 50;
    const std::vector<char> payload(1000, 'x');
    for (int i = 0; i < datagrams; ++i) {
        ASSERT_EQ(sendto(sender.get(), payload.data(), payload.size(), 0,
                         reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(payload.size()));
    }
    std::vector<interface_traffic> after;
    ASSERT_EQ(read_interface_traffic(after, log), result_code::success);
    EXPECT_TRUE(log.lines().empty());

    const std::uint64_t least = datagrams * payload.size();
    EXPECT_GE(row_of(after, lo).received_octets - row_of(before, lo).received_octets, least);
    EXPECT_GE(row_of(after, lo).sent_octets - row_of(before, lo).sent_octets, least);
    EXPECT_EQ(after.size(), 1u); // a fresh namespace has only its loopback
}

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

TEST(kernel_interface_table, the_adapter_that_received_most_is_listed_first) {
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
    ASSERT_EQ(list_switchable_adapters(config, read_interface_counters, out, log),
              result_code::success);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].index, 4u); // vt-static1
    EXPECT_GE(out[0].received_octets, 200u * 1000u);
    EXPECT_EQ(out[1].index, 5u); // vt-nodns
    EXPECT_GE(out[1].received_octets, 20u * 1000u);
    EXPECT_LT(out[1].received_octets, out[0].received_octets);
    EXPECT_EQ(out[0].interface_index, if_nametoindex("vt-static1"));
}

} // namespace
