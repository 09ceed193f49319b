// The NetworkManager backend against the stand-in on a private bus, inside a
// network namespace of the test's own (so the devices' interfaces exist and
// nothing of the machine's is touched). Needs root; skips and says why
// otherwise.
#include "adapters/linux/nm_bus.h"
#include "adapters/linux/nm_wmi_backend.h"
#include "adapters/tests/standin_bus.h"
#include "adapters/wmi_adapter_dns.h"
#include "testing/nm_standin_fixture.h"
#include "testing/recording_log.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

namespace {

using nlohmann::json;

std::uint32_t s_addr_of(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

class nm_backend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        why_skipped = enter_private_network();
        if (why_skipped.empty()) {
            why_skipped = standin.start();
        }
    }
    static void TearDownTestSuite() { standin.stop(); }

    void SetUp() override {
        if (!why_skipped.empty()) {
            GTEST_SKIP() << why_skipped;
        }
    }

    std::vector<adapter_info> enumerate() {
        std::vector<adapter_info> out;
        recording_log log;
        EXPECT_EQ(enumerate_adapters(platform, out, log), result_code::success);
        EXPECT_TRUE(log.lines().empty());
        return out;
    }

    static inline std::string why_skipped;
    static inline nm_standin standin;
    nm_wmi_platform platform{nm_backend_options{std::chrono::milliseconds(500)}};
    standin_controls controls;
};

TEST_F(nm_backend, enumerates_the_ip_enabled_devices_as_adapters) {
    const auto ifindex = [](const char* name) { return if_nametoindex(name); };
    const std::vector<adapter_info> expected{
        {2, ifindex("vt-dhcp"), "e1000e (vt-dhcp)", "52:54:00:12:34:02", true, "192.0.2.53", ""},
        {3, ifindex("vt-static2"), "virtio_net (vt-static2)", "52:54:00:12:34:03", false,
         "198.51.100.53", "198.51.100.54"},
        {4, ifindex("vt-static1"), "igb (vt-static1)", "52:54:00:12:34:04", false, "203.0.113.53",
         ""},
        {5, ifindex("vt-nodns"), "r8169 (vt-nodns)", "52:54:00:12:34:05", false, "", ""},
    };
    EXPECT_EQ(enumerate(), expected);
    // One device listing, then per device its properties; per IP-enabled device
    // also its applied connection and its nameservers.
    EXPECT_EQ(platform.bus_calls(), 1u + 6u + 4u * 2u);
}

TEST_F(nm_backend, writes_exactly_the_pair_to_disk_and_reapplies) {
    for (const int device : {3, 2}) {
        SCOPED_TRACE(device);
        const json before = controls.dump_device(device);
        ASSERT_TRUE(before.contains("settings"));
        recording_log log;
        ASSERT_EQ(set_adapter_dns(platform, static_cast<std::uint32_t>(device), "223.5.5.5",
                                  "119.29.29.29", log),
                  result_code::success);
        EXPECT_TRUE(log.lines().empty());

        const json after = controls.dump_device(device);
        json expected = before["settings"];
        expected["ipv4"]["dns"] = {s_addr_of("223.5.5.5"), s_addr_of("119.29.29.29")};
        expected["ipv4"]["ignore-auto-dns"] = true;
        expected["ipv4"].erase("dns-data");
        EXPECT_EQ(after["settings"], expected); // nothing else changed
        json types = before["signatures"];
        types["ipv4.dns"] = "au";
        types["ipv4.ignore-auto-dns"] = "b";
        types.erase("ipv4.dns-data");
        EXPECT_EQ(after["signatures"], types); // and every value kept its D-Bus type
        EXPECT_EQ(after["update2_count"], 1);
        EXPECT_EQ(after["update2_flags"], json::array({1})); // to disk
        EXPECT_EQ(after["update_count"], 0);
        EXPECT_EQ(after["reapply_count"], 1);
        EXPECT_EQ(after["nameservers"], json::array({"223.5.5.5", "119.29.29.29"}));
    }
    const auto adapters = enumerate();
    ASSERT_EQ(adapters.size(), 4u);
    for (const auto& adapter : {adapters[0], adapters[1]}) {
        SCOPED_TRACE(adapter.index);
        EXPECT_EQ(adapter.dns_1, "223.5.5.5");
        EXPECT_EQ(adapter.dns_2, "119.29.29.29");
        EXPECT_FALSE(adapter.dhcp_enabled); // the servers no longer come from DHCP
    }
}

TEST_F(nm_backend, anything_but_two_ipv4_literals_never_reaches_the_manager) {
    using namespace std::string_literals;
    const struct {
        std::string primary;
        std::string secondary;
        result_code result;
    } cases[] = {
        {"dns.example.com", "192.0.2.2", result_code::switch_adapter_dns_failed},
        {"192.0.2.1\n", "192.0.2.2", result_code::switch_adapter_dns_failed},
        {"http://192.0.2.1/", "192.0.2.2", result_code::switch_adapter_dns_failed},
        {"192.0.2.1", " 192.0.2.2", result_code::switch_adapter_dns_failed},
        {"192.0.2.1", "192.0.2.2\0.9"s, result_code::switch_adapter_dns_failed},
        {"192.0.2", "192.0.2.2", result_code::switch_adapter_dns_failed},
        {"192.0.2.256", "192.0.2.2", result_code::switch_adapter_dns_failed},
        {"192.0.2.1", "::1", result_code::switch_adapter_dns_failed},
        {"", "192.0.2.2", result_code::dns_ip_invalid},
    };
    const json before = controls.dump_device(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary + " / " + c.secondary);
        recording_log log;
        EXPECT_EQ(set_adapter_dns(platform, 4, c.primary, c.secondary, log), c.result);
        if (c.result == result_code::switch_adapter_dns_failed) {
            EXPECT_EQ(log.texts(), std::vector<std::string>{
                                       "ExecMethod [DNSServerSearchOrder] "
                                       "InstancePath[Win32_NetworkAdapterConfiguration.index=4] "
                                       "fail with Error code = 0x80041008"});
        }
    }
    EXPECT_EQ(controls.dump_device(4), before);
    EXPECT_EQ(platform.bus_calls(), 0u);
}

TEST_F(nm_backend, refusals_and_unknown_devices_carry_meaningful_codes) {
    const struct {
        const char* name;
        std::uint32_t index;
        bool refuse;
        double delay;
        const char* code;
    } cases[] = {
        {"unknown index", 99, false, 0, "0x80041002"},
        {"device without a connection", 6, false, 0, "0x80041016"},
        {"authorisation refused", 4, true, 0, "0x80070005"},
        // Last: the stand-in is still asleep when the call gives up.
        {"no answer in time", 4, false, 1.5, "0x800705b4"},
    };
    const json before = controls.dump_device(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(controls.refuse_writes(c.refuse));
        ASSERT_TRUE(controls.write_delay(c.delay));
        recording_log log;
        EXPECT_EQ(set_adapter_dns(platform, c.index, "192.0.2.1", "192.0.2.2", log),
                  result_code::switch_adapter_dns_failed);
        const std::string line = "ExecMethod [DNSServerSearchOrder] "
                                 "InstancePath[Win32_NetworkAdapterConfiguration.index=" +
                                 std::to_string(c.index) + "] fail with Error code = " + c.code;
        EXPECT_EQ(log.texts(), std::vector{line});
    }
    ASSERT_TRUE(controls.write_delay(0));
    ASSERT_TRUE(controls.refuse_writes(false));
    EXPECT_EQ(controls.dump_device(4)["reapply_count"], before["reapply_count"]);
}

TEST_F(nm_backend, an_older_manager_without_update2_gets_update) {
    ASSERT_TRUE(controls.update2_missing(true));
    recording_log log;
    ASSERT_EQ(set_adapter_dns(platform, 5, "192.0.2.7", "192.0.2.8", log), result_code::success);
    const json after = controls.dump_device(5);
    EXPECT_EQ(after["update_count"], 1);
    EXPECT_EQ(after["update2_count"], 0);
    EXPECT_EQ(after["reapply_count"], 1);
    EXPECT_EQ(after["nameservers"], json::array({"192.0.2.7", "192.0.2.8"}));
}

TEST(nm_backend_unit, a_bus_that_is_not_there_is_a_failed_connect) {
    char folder[] = "/tmp/vantoro-nobus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string address = std::string("unix:path=") + folder + "/missing";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    nm_wmi_platform platform;
    recording_log log;
    std::vector<adapter_info> out;
    EXPECT_EQ(enumerate_adapters(platform, out, log), result_code::wmi_init_failed);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Could not connect. Error code = 0x80041015"});
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    rmdir(folder);
}

TEST(nm_backend_unit, bus_errors_map_to_meaningful_codes) {
    const struct {
        int error_number;
        const char* name;
        hresult expected;
    } cases[] = {
        {-EACCES, "org.freedesktop.NetworkManager.PermissionDenied", hr::e_accessdenied},
        {-EACCES, "org.freedesktop.DBus.Error.AccessDenied", hr::e_accessdenied},
        {-EACCES, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
         hr::e_accessdenied},
        {-ETIMEDOUT, "org.freedesktop.DBus.Error.NoReply", hr::timeout},
        {-ETIMEDOUT, "", hr::timeout},
        {-ENXIO, "org.freedesktop.DBus.Error.UnknownObject", hr::wbem_e_not_found},
        {-EINVAL, "org.freedesktop.DBus.Error.InvalidArgs", hr::wbem_e_invalid_parameter},
        {-EINVAL, "org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty",
         hr::wbem_e_invalid_parameter},
        {-EHOSTDOWN, "org.freedesktop.DBus.Error.ServiceUnknown", hr::wbem_e_transport_failure},
        {-ENOENT, "", hr::wbem_e_transport_failure},
        {-EIO, "org.freedesktop.NetworkManager.Failed", hr::wbem_e_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hresult_from_bus_error(c.error_number, c.name), c.expected);
        EXPECT_TRUE(failed(hresult_from_bus_error(c.error_number, c.name)));
    }
}

} // namespace
