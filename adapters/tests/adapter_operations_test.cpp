// The adapter operations against the scripted backend: every step's failure
// line, the result codes, and that every object obtained is released and the
// thread's initialisation balanced whatever happens.
#include "adapters/wmi_adapter_dns.h"
#include "adapters/wmi_connection.h"
#include "testing/fake_wmi.h"
#include "testing/recording_log.h"

#include <gtest/gtest.h>

namespace {

const hresult failure = hr::make(0x80041003);

recording_log::line error_line(std::string text) {
    return {std::move(text), log_colour::error};
}

TEST(wmi_connection, each_failing_step_logs_its_line_and_undoes_the_open) {
    const struct {
        hresult fake_wmi::*step;
        const char* line;
        int uninitialize_calls;
    } cases[] = {
        {&fake_wmi::initialize_result, "CoInitializeEx fail. Error code = 0x80041003", 0},
        {&fake_wmi::security_result, "Failed to initialize security. Error code = 0x80041003", 1},
        {&fake_wmi::locator_result, "Failed to create IWbemLocator object Err code = 0x80041003",
         1},
        {&fake_wmi::connect_result, "Could not connect. Error code = 0x80041003", 1},
        {&fake_wmi::blanket_result, "Could not set proxy blanket. Error code = 0x80041003", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake_wmi platform;
        platform.*c.step = failure;
        recording_log log;
        wmi_connection connection;
        EXPECT_EQ(open_wmi_connection(platform, connection, log), result_code::wmi_init_failed);
        EXPECT_EQ(log.lines(), std::vector{error_line(c.line)});
        EXPECT_EQ(platform.uninitialize_calls, c.uninitialize_calls);
        EXPECT_EQ(platform.live_objects, 0);
        EXPECT_EQ(connection.locator, nullptr);
        EXPECT_EQ(connection.services, nullptr);
    }
}

TEST(wmi_connection, security_set_before_and_an_initialised_thread_still_open) {
    fake_wmi platform;
    platform.security_result = hr::rpc_e_too_late;
    platform.initialize_result = hr::s_false;
    recording_log log;
    wmi_connection connection;
    ASSERT_EQ(open_wmi_connection(platform, connection, log), result_code::success);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(platform.connected_namespace, "ROOT\\CIMV2");
    EXPECT_NE(connection.services, nullptr);
    close_wmi_connection(connection);
    EXPECT_EQ(platform.uninitialize_calls, 1);
    EXPECT_EQ(platform.live_objects, 0);
}

TEST(enumerate_adapters, reads_the_seven_properties_in_order) {
    fake_wmi platform;
    platform.adapters = {fake_adapter(7, 12, "Intel NIC")};
    recording_log log;
    std::vector<adapter_info> out;
    ASSERT_EQ(enumerate_adapters(platform, out, log), result_code::success);
    EXPECT_EQ(platform.query_language, "WQL");
    EXPECT_EQ(platform.query_text, "SELECT * FROM Win32_NetworkAdapterConfiguration");
    EXPECT_EQ(platform.properties_read,
              (std::vector<std::string>{"IPEnabled", "Index", "InterfaceIndex", "Description",
                                        "MacAddress", "DHCPEnabled", "DNSServerSearchOrder"}));
    const adapter_info expected{7,     12,          "Intel NIC", "52:54:00:00:00:01",
                                false, "192.0.2.1", "192.0.2.2"};
    EXPECT_EQ(out, std::vector{expected});
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(platform.uninitialize_calls, 1);
    EXPECT_EQ(platform.live_objects, 0);
}

TEST(enumerate_adapters, property_values_decide_what_is_kept) {
    using strings = std::vector<std::string>;
    const struct {
        const char* name;
        const char* property;
        wmi_value value;
        bool kept;
        std::size_t properties_read; // stops at the first disqualifying one
        adapter_info expected;
    } cases[] = {
        {"not IP-enabled", "IPEnabled", false, false, 1, {}},
        {"IPEnabled null",
         "IPEnabled",
         {},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", false, "192.0.2.1", "192.0.2.2"}},
        {"Index null", "Index", {}, false, 2, {}},
        {"Index -1", "Index", std::int32_t{-1}, false, 2, {}},
        {"InterfaceIndex null", "InterfaceIndex", {}, false, 3, {}},
        {"InterfaceIndex -1", "InterfaceIndex", std::int32_t{-1}, false, 3, {}},
        {"Description null",
         "Description",
         {},
         true,
         7,
         {1, 2, "未知", "52:54:00:00:00:01", false, "192.0.2.1", "192.0.2.2"}},
        {"MacAddress null",
         "MacAddress",
         {},
         true,
         7,
         {1, 2, "Test NIC", "未知", false, "192.0.2.1", "192.0.2.2"}},
        {"DHCPEnabled null",
         "DHCPEnabled",
         {},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", true, "192.0.2.1", "192.0.2.2"}},
        {"DHCPEnabled true",
         "DHCPEnabled",
         true,
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", true, "192.0.2.1", "192.0.2.2"}},
        {"no DNS",
         "DNSServerSearchOrder",
         {},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", false, "", ""}},
        {"empty DNS list",
         "DNSServerSearchOrder",
         strings{},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", false, "", ""}},
        {"one server",
         "DNSServerSearchOrder",
         strings{"198.51.100.1"},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", false, "198.51.100.1", ""}},
        {"three servers",
         "DNSServerSearchOrder",
         strings{"10.0.0.1", "10.0.0.2", "10.0.0.3"},
         true,
         7,
         {1, 2, "Test NIC", "52:54:00:00:00:01", false, "10.0.0.1", "10.0.0.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_wmi platform;
        platform.adapters = {fake_adapter(1, 2)};
        platform.adapters[0].properties[c.property] = c.value;
        recording_log log;
        std::vector<adapter_info> out;
        ASSERT_EQ(enumerate_adapters(platform, out, log), result_code::success);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(platform.properties_read.size(), c.properties_read);
        EXPECT_EQ(out, c.kept ? std::vector{c.expected} : std::vector<adapter_info>{});
    }
}

TEST(enumerate_adapters, a_property_that_cannot_be_read_drops_that_adapter_with_a_line) {
    const struct {
        const char* property;
        const char* line;
    } cases[] = {
        {"IPEnabled", "get adapter \"IPEnable\" fail with Error code = 0x80041003"},
        {"Index", "get adapter \"Index\" fail with Error code = 0x80041003"},
        {"InterfaceIndex", "get adapter \"InterfaceIndex\" fail with Error code = 0x80041003"},
        {"Description", "get adapter \"Description\" fail with Error code = 0x80041003"},
        {"MacAddress", "get adapter \"MacAddress\" fail with Error code = 0x80041003"},
        {"DHCPEnabled", "get adapter \"DHCPEnabled\" fail with Error code = 0x80041003"},
        {"DNSServerSearchOrder",
         "get adapter \"DNSServerSearchOrder\" fail with Error code = 0x80041003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        fake_wmi platform;
        platform.adapters = {fake_adapter(1, 2), fake_adapter(3, 4)};
        platform.adapters[0].failures[c.property] = failure;
        recording_log log;
        std::vector<adapter_info> out;
        ASSERT_EQ(enumerate_adapters(platform, out, log), result_code::success);
        EXPECT_EQ(log.lines(), std::vector{error_line(c.line)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].index, 3u);
        EXPECT_EQ(platform.live_objects, 0);
    }
}

TEST(enumerate_adapters, query_failures_give_result_5_and_close_the_connection) {
    const struct {
        const char* name;
        hresult query_result;
        bool null_enumerator;
        const char* line;
    } cases[] = {
        {"query fails", failure, false,
         "Query for operating system name failed Error code = 0x80041003"},
        {"no enumerator", hr::ok, true, "Enumerator is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_wmi platform;
        platform.query_result = c.query_result;
        platform.null_enumerator = c.null_enumerator;
        recording_log log;
        std::vector<adapter_info> out;
        EXPECT_EQ(enumerate_adapters(platform, out, log), result_code::enum_adapters_failed);
        EXPECT_EQ(log.lines(), std::vector{error_line(c.line)});
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(platform.uninitialize_calls, 1);
        EXPECT_EQ(platform.live_objects, 0);
    }
}

TEST(enumerate_adapters, next_failing_after_two_keeps_the_two) {
    fake_wmi platform;
    platform.adapters = {fake_adapter(1, 2), fake_adapter(3, 4), fake_adapter(5, 6)};
    platform.next_fails_after = 2;
    platform.next_failure = failure;
    recording_log log;
    std::vector<adapter_info> out;
    EXPECT_EQ(enumerate_adapters(platform, out, log), result_code::success);
    EXPECT_EQ(log.lines(),
              std::vector{error_line("enum adapter fail with Error code = 0x80041003")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].index, 3u);
    EXPECT_EQ(platform.live_objects, 0);
}

TEST(enumerate_adapters, no_adapters_and_no_connection) {
    fake_wmi empty;
    recording_log log;
    std::vector<adapter_info> out;
    EXPECT_EQ(enumerate_adapters(empty, out, log), result_code::success);
    EXPECT_TRUE(out.empty());

    fake_wmi unreachable;
    unreachable.connect_result = failure;
    unreachable.adapters = {fake_adapter(1, 2)};
    EXPECT_EQ(enumerate_adapters(unreachable, out, log), result_code::wmi_init_failed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(unreachable.properties_read.size(), 0u);
}

TEST(set_adapter_dns, a_missing_address_is_an_info_line_and_result_6_without_a_connection) {
    const struct {
        const char* primary;
        const char* secondary;
        const char* line;
    } cases[] = {
        {"192.0.2.1", "", "DNS_1[192.0.2.1] DNS_2[]"},
        {"", "192.0.2.2", "DNS_1[] DNS_2[192.0.2.2]"},
        {"", "", "DNS_1[] DNS_2[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake_wmi platform;
        recording_log log;
        EXPECT_EQ(set_adapter_dns(platform, 3, c.primary, c.secondary, log),
                  result_code::dns_ip_invalid);
        EXPECT_EQ(log.lines(), (std::vector<recording_log::line>{{c.line, log_colour::info}}));
        EXPECT_EQ(platform.initialize_calls, 0);
    }
}

TEST(set_adapter_dns, calls_the_method_on_the_instance_with_the_pair_in_order) {
    const struct {
        std::uint32_t index;
        const char* primary;
        const char* secondary;
        const char* path;
    } cases[] = {
        {7, "223.5.5.5", "119.29.29.29", "Win32_NetworkAdapterConfiguration.index=7"},
        {65535, "192.0.2.9", "192.0.2.9", "Win32_NetworkAdapterConfiguration.index=65535"},
        // The operation passes text through; the backend is what refuses it.
        {0, "letters", "more", "Win32_NetworkAdapterConfiguration.index=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fake_wmi platform;
        recording_log log;
        ASSERT_EQ(set_adapter_dns(platform, c.index, c.primary, c.secondary, log),
                  result_code::success);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(platform.object_path, "Win32_NetworkAdapterConfiguration");
        EXPECT_EQ(platform.method_name, "SetDNSServerSearchOrder");
        EXPECT_EQ(platform.put_name, "DNSServerSearchOrder");
        EXPECT_EQ(platform.put_value, wmi_value(std::vector<std::string>{c.primary, c.secondary}));
        EXPECT_EQ(platform.exec_path, c.path);
        EXPECT_EQ(platform.exec_method, "SetDNSServerSearchOrder");
        EXPECT_TRUE(platform.exec_received_parameters);
        EXPECT_EQ(platform.uninitialize_calls, 1);
        EXPECT_EQ(platform.live_objects, 0);
    }
}

TEST(set_adapter_dns, each_failing_step_logs_its_line_gives_7_and_releases_everything) {
    const struct {
        hresult fake_wmi::*step;
        const char* line;
    } cases[] = {
        {&fake_wmi::get_object_result,
         "GetObject \"Win32_NetworkAdapterConfiguration\" fail with Error code = 0x80041003"},
        {&fake_wmi::get_method_result,
         "GetMethod \"SetDNSServerSearchOrder\" fail with Error code = 0x80041003"},
        {&fake_wmi::spawn_result, "SpawnInstance fail with Error code = 0x80041003"},
        {&fake_wmi::put_result,
         "Put Arg \"DNSServerSearchOrder\" fail with Error code = 0x80041003"},
        {&fake_wmi::exec_method_result,
         "ExecMethod [DNSServerSearchOrder] "
         "InstancePath[Win32_NetworkAdapterConfiguration.index=42] fail with Error code = "
         "0x80041003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake_wmi platform;
        platform.*c.step = failure;
        recording_log log;
        EXPECT_EQ(set_adapter_dns(platform, 42, "192.0.2.1", "192.0.2.2", log),
                  result_code::switch_adapter_dns_failed);
        EXPECT_EQ(log.lines(), std::vector{error_line(c.line)});
        EXPECT_EQ(platform.uninitialize_calls, 1);
        EXPECT_EQ(platform.live_objects, 0);
    }
}

TEST(set_adapter_dns, a_connection_that_cannot_open_gives_4) {
    fake_wmi platform;
    platform.blanket_result = failure;
    recording_log log;
    EXPECT_EQ(set_adapter_dns(platform, 1, "192.0.2.1", "192.0.2.2", log),
              result_code::wmi_init_failed);
    EXPECT_EQ(log.lines(),
              std::vector{error_line("Could not set proxy blanket. Error code = 0x80041003")});
    EXPECT_TRUE(platform.exec_path.empty());
    EXPECT_EQ(platform.live_objects, 0);
}

} // namespace
