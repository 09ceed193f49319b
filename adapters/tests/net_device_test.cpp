// The interface counters as the adapter layer reads them through sd-device:
// the strict reading of a sysfs count, and the real sysfs of a veth pair the
// test makes in network and mount namespaces of its own (root only; skipped
// with the reason otherwise). Odd values are bound over one attribute inside
// the test's own mount namespace.
#include "adapters/linux/net_device.h"
#include "testing/network_namespace.h"
#include "testing/nm_standin_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(parse_counter, takes_decimal_digits_within_64_bits_and_nothing_else) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"0", 0},
        {"90000", 90000},
        {"4294967296", 4294967296u},
        {"18446744073709551615", 18446744073709551615u},
        {"007", 7},
        {"", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1\n", std::nullopt},
        {"12x", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(parse_counter(c.text), c.expected);
    }
}

int run_ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"/bin/ip"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command);
}

// Network and mount namespaces of the test's own with the veth pair
// vt-send/vt-recv up and a sysfs that shows them.
class net_device_in_namespace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = enter_private_network_namespace();
        if (why.empty()) {
            why = use_private_sysfs();
        }
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_EQ(run_ip({"link", "add", "vt-send", "type", "veth", "peer", "name", "vt-recv"}), 0);
        ASSERT_EQ(run_ip({"link", "set", "vt-send", "up"}), 0);
        ASSERT_EQ(run_ip({"link", "set", "vt-recv", "up"}), 0);
        // Until the pair has its carrier the kernel drops what is sent on it.
        for (const char* name : {"vt-send", "vt-recv"}) {
            ASSERT_TRUE(operating(name)) << name << " did not come up within 10 s";
        }
    }

    static bool operating(const char* name) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up) {
            std::ifstream state(std::string("/sys/class/net/") + name + "/operstate");
            std::string word;
            if (state >> word && word == "up") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A fresh read: a device object keeps the values it read once.
    static adapter_info read_any(const char* name) {
        adapter_info adapter;
        net_device device;
        if (const int opened = net_device::open(name, if_nametoindex(name), device); opened < 0) {
            adapter.counters = counters_fault::unreadable;
            adapter.counters_detail = std::strerror(-opened);
        } else {
            device.read_counters(adapter);
        }
        return adapter;
    }
    static adapter_info read(const char* name) {
        adapter_info adapter = read_any(name);
        EXPECT_EQ(adapter.counters, counters_fault::none)
            << name << ": " << adapter.counters_detail;
        return adapter;
    }
};

TEST_F(net_device_in_namespace, counters_grow_by_the_frames_sent_across_the_pair) {
    const adapter_info sender_before = read("vt-send");
    const adapter_info receiver_before = read("vt-recv");
    constexpr int frames = 100;
    constexpr std::size_t frame_size = 1000;
    ASSERT_EQ(send_frames("vt-send", frames, frame_size), "");
    const std::uint64_t least = frames * frame_size;
    // The receiving side counts a frame when its queue delivers it, which a
    // loaded machine may do a moment after the send returned.
    adapter_info receiver_after = read("vt-recv");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receiver_after.received_octets - receiver_before.received_octets < least &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        receiver_after = read("vt-recv");
    }
    const adapter_info sender_after = read("vt-send");

    EXPECT_GE(receiver_after.received_octets - receiver_before.received_octets, least);
    EXPECT_GE(sender_after.sent_octets - sender_before.sent_octets, least);
    // Each side counts its own direction: the receiver sent none of it.
    EXPECT_LT(receiver_after.sent_octets - receiver_before.sent_octets, least);
    EXPECT_LT(sender_after.received_octets - sender_before.received_octets, least);
}

TEST_F(net_device_in_namespace, a_device_under_another_index_is_not_the_interface) {
    const unsigned ours = if_nametoindex("vt-send");
    net_device device;
    EXPECT_EQ(net_device::open("vt-send", ours, device), 0);
    EXPECT_EQ(net_device::open("vt-send", ours + 1000, device), -ENODEV);
    EXPECT_EQ(net_device::open("vt-absent", ours, device), -ENODEV);

    // A second network namespace still sees the first one's sysfs: its own
    // vt-send, under another index, must not be read as the first one's.
    ASSERT_EQ(enter_private_network_namespace(), "");
    ASSERT_EQ(run_ip({"link", "add", "vt-send", "index", std::to_string(ours + 50), "type", "veth",
                      "peer", "name", "vt-other"}),
              0);
    ASSERT_EQ(if_nametoindex("vt-send"), ours + 50);
    EXPECT_EQ(net_device::open("vt-send", if_nametoindex("vt-send"), device), -ENODEV);
}

// Binds a file with `content` over one attribute of the interface's device,
// inside the test's own mount namespace.
std::string bind_over(const std::string& interface, const char* attribute,
                      const std::string& content) {
    const std::string target = "/sys/class/net/" + interface + "/" + attribute;
    char path[] = "/tmp/vantoro-counter-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return std::strerror(errno);
    }
    close(fd);
    std::ofstream(path) << content;
    const bool bound = mount(path, target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    unlink(path);
    return bound ? "" : target + ": " + std::strerror(error);
}

TEST_F(net_device_in_namespace, a_value_that_is_not_a_count_is_a_fault_not_zero) {
    constexpr auto received = &adapter_info::received_octets;
    constexpr auto sent = &adapter_info::sent_octets;
    const struct {
        const char* attribute;
        const char* content;
        counters_fault fault;
        std::string detail;
        std::uint64_t adapter_info::*field;
        std::uint64_t value;
    } cases[] = {
        {"statistics/rx_bytes", "5000000000\n", counters_fault::none, "", received, 5000000000u},
        {"statistics/tx_bytes", "18446744073709551615\n", counters_fault::none, "", sent,
         18446744073709551615u},
        {"statistics/rx_bytes", "12x\n", counters_fault::malformed,
         "statistics/rx_bytes of vt-recv is not a decimal count ('12x')", nullptr, 0},
        {"statistics/tx_bytes", "-1\n", counters_fault::malformed,
         "statistics/tx_bytes of vt-recv is not a decimal count ('-1')", nullptr, 0},
        {"statistics/rx_bytes", "18446744073709551616\n", counters_fault::malformed,
         "statistics/rx_bytes of vt-recv is not a decimal count ('18446744073709551616')", nullptr,
         0},
        {"statistics/rx_bytes", "\n", counters_fault::malformed,
         "statistics/rx_bytes of vt-recv is not a decimal count ('')", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " = '" + c.content + "'");
        ASSERT_EQ(bind_over("vt-recv", c.attribute, c.content), "");
        const adapter_info read = read_any("vt-recv");
        EXPECT_EQ(read.counters, c.fault);
        EXPECT_EQ(read.counters_detail, c.detail);
        if (c.field != nullptr) {
            EXPECT_EQ(read.*c.field, c.value);
        } else {
            // A fault leaves no half-read pair behind.
            EXPECT_EQ(read.received_octets, 0u);
            EXPECT_EQ(read.sent_octets, 0u);
        }
        umount2(("/sys/class/net/vt-recv/" + std::string(c.attribute)).c_str(), MNT_DETACH);
    }
}

TEST_F(net_device_in_namespace, an_attribute_the_kernel_does_not_show_is_unreadable) {
    // An empty folder bound over the statistics hides both counters.
    const std::string target = "/sys/class/net/vt-recv/statistics";
    char folder[] = "/tmp/vantoro-statistics-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const bool bound = mount(folder, target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    rmdir(folder);
    ASSERT_TRUE(bound) << std::strerror(error);
    const adapter_info read = read_any("vt-recv");
    EXPECT_EQ(read.counters, counters_fault::unreadable);
    EXPECT_EQ(read.counters_detail, "statistics/rx_bytes of vt-recv: No such file or directory");
    umount2(target.c_str(), MNT_DETACH);
}

} // namespace
