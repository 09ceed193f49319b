// The adapter layer against Debian's real NetworkManager, through the calls the
// workflows and vantoro-cli make. Run by testing/nm_real/nm-real with its
// default links (two_links): nm-wired (static servers) and nm-dhcp (servers
// from dnsmasq's DHCP). See e2e/CMakeLists.txt.
#include "adapters/linux/nm_adapter_config.h"
#include "adapters/linux/nm_bus.h"
#include "adapters/linux/nm_settings.h"
#include "adapters/linux/resolved_lookup.h"
#include "app/system_services.h"
#include "testing/child_process.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/nm_real_fixture.h"
#include "testing/recording_log.h"
#include "testing/scripted_dns_responder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <net/if.h>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

struct link_case {
    const char* interface;
    const char* profile;
    const char* mac;
    bool dhcp;
    const char* dns_1;
    const char* dns_2;
};

const link_case links[] = {
    {"nm-wired", "wired-static", "52:54:00:56:52:01", false, "198.51.100.53", "198.51.100.54"},
    {"nm-dhcp", "wired-dhcp", "52:54:00:56:52:02", true, "192.0.2.53", "192.0.2.54"},
};

std::string suffix(const std::string& interface) {
    return "(" + interface + ")";
}

const adapter_info* find_adapter(const std::vector<adapter_info>& adapters,
                                 const std::string& interface) {
    const auto found = std::find_if(adapters.begin(), adapters.end(), [&](const auto& adapter) {
        return adapter.description.ends_with(suffix(interface));
    });
    return found != adapters.end() ? &*found : nullptr;
}

std::string cli() {
    return built_program("cli/vantoro-cli");
}

// The key `vantoro-cli adapters` prints for the interface, as `switch` takes it.
std::string cli_key(const std::string& interface) {
    const auto listed = nm_real::run({cli(), "adapters"});
    std::istringstream rows(listed.output);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string key;
        std::string description;
        std::getline(fields, key, '\t');
        std::getline(fields, description, '\t');
        if (description.ends_with(suffix(interface))) {
            return key;
        }
    }
    return {};
}

// A resolver on port 53 of `address` (put on the loopback first when it is not
// a loopback address) that answers its first `answers` queries, all of them
// when negative, and is silent after: every write is checked against the new
// first server, so the servers a test writes must answer.
// The zone of the switch's redirection check (VANTORO_UNCACHED_ZONE, set for
// these tests by CMake).
const std::string uncached_zone = "nx.vantoro.test";

std::unique_ptr<scripted_dns_responder> dns_server(const std::string& address, int answers = -1) {
    if (!address.starts_with("127.")) {
        const bool ipv6 = address.find(':') != std::string::npos;
        nm_real::run(
            {"/usr/sbin/ip", "address", "add", address + (ipv6 ? "/128" : "/32"), "dev", "lo"});
    }
    return std::make_unique<scripted_dns_responder>(
        [answers](std::span<const std::uint8_t> query, std::size_t index) {
            std::vector<scripted_dns_responder::reply> replies;
            if (answers < 0 || index < static_cast<std::size_t>(answers)) {
                // Honest about names that do not exist, as the resolvers a
                // user writes are: the switch asks for some first, the
                // one-click job for fresh names under com and net too (the
                // test domain, www.baidu.com by default, is under com).
                const bool fresh_under_tld =
                    (scripted_dns_responder::asks_under(query, "com") ||
                     scripted_dns_responder::asks_under(query, "net")) &&
                    !scripted_dns_responder::asks_under(query, "baidu.com");
                replies.push_back(
                    {scripted_dns_responder::asks_under(query, uncached_zone) || fresh_under_tld
                         ? scripted_dns_responder::nxdomain(query)
                         : scripted_dns_responder::answer(query),
                     {}});
            }
            return replies;
        },
        address, 53);
}

// The lines of one [section] of a keyfile, sorted: the daemon rewrites a
// profile in its own order when it stores it, with the same content.
std::vector<std::string> keyfile_section(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            inside = line == "[" + name + "]";
        } else if (inside && !line.empty()) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// When the daemon took the link's current DHCP lease, in seconds since the
// epoch (its expiry less its lifetime); nullopt while it holds none.
std::optional<std::int64_t> lease_taken_at(const std::string& interface) {
    std::istringstream options(nm_real::device_field(interface, "DHCP4"));
    std::optional<std::int64_t> expiry;
    std::optional<std::int64_t> lifetime;
    for (std::string option; std::getline(options, option, '|');) {
        std::istringstream fields(option);
        std::string name;
        std::string equals;
        std::int64_t value = 0;
        if (fields >> name >> equals >> value && equals == "=") {
            if (name == "expiry") {
                expiry = value;
            } else if (name == "dhcp_lease_time") {
                lifetime = value;
            }
        }
    }
    if (!expiry || !lifetime) {
        return std::nullopt;
    }
    return *expiry - *lifetime;
}

// NetworkManager 1.42 loses the live servers of a Reapply that reaches a DHCP
// link within about a second of its lease, and a Reapply that changes the IPv4
// setting restarts DHCP. So the next change waits, bounded, until the link is
// connected again on a lease taken no earlier than `since` and that lease is
// two seconds old. True once it is.
bool await_settled_lease(const std::string& interface, std::int64_t since) {
    using clock = std::chrono::system_clock;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const auto taken = lease_taken_at(interface);
        // The lease's times are whole seconds: one more covers the truncation.
        if (taken && *taken >= since &&
            nm_real::device_field(interface, "GENERAL.STATE").starts_with("100") &&
            clock::now() >= clock::from_time_t(static_cast<std::time_t>(*taken + 3))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::int64_t epoch_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The checkpoints the daemon holds now, read as the adapter layer reads them.
std::vector<std::string> daemon_checkpoints() {
    std::string detail;
    const auto bus = nm_bus::open(detail);
    std::vector<std::string> paths;
    if (!bus) {
        return {"(no bus: " + detail + ")"};
    }
    const bus_reply reply = bus->get_property(nm_manager_path, nm_service, "Checkpoints");
    if (!reply.ok()) {
        return {"(" + reply.detail + ")"};
    }
    for (const auto& item : reply.values[0].items) {
        paths.push_back(item.text);
    }
    return paths;
}

// The queries a manual switch asks before it writes: the redirection check's
// three names in the zone and four under com/net.
constexpr std::size_t asked_before_the_write = 3 + 4;

// Waits, bounded, until the silent resolver got the first query of the
// writer's check: the writer is then past its last step before the check.
bool await_query(const scripted_dns_responder& server, std::size_t count = 1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.queries_received() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return server.queries_received() >= count;
}

// Starts `vantoro-cli switch KEY` to the silent resolver and kills it in the
// middle of its check (its three one-second tries), leaving the write
// unchecked under its checkpoint. The switch first asks three names that do
// not exist in the zone and four under com/net (all lost, so not a
// refusal); the query after them is the check's.
void kill_writer_mid_check(const std::string& key, const scripted_dns_responder& silent) {
    child_process writer({cli(), "switch", key, silent.address()});
    ASSERT_TRUE(await_query(silent, asked_before_the_write + 1)) << writer.error_output();
    writer.send_signal(SIGKILL);
    ASSERT_TRUE(writer.wait(std::chrono::seconds(10)));
}

class nm_real_test : public testing::Test {
protected:
    void SetUp() override {
        if (const auto why = nm_real::unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

using nm_real_listing = nm_real_test;

TEST_F(nm_real_listing, shows_each_link_as_the_daemon_has_it) {
    std::vector<adapter_info> adapters;
    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment()).list_switchable_adapters(adapters, log),
              result_code::success);
    for (const auto& link : links) {
        SCOPED_TRACE(link.interface);
        const auto* adapter = find_adapter(adapters, link.interface);
        ASSERT_NE(adapter, nullptr);
        // No udev here, so no model name: the driver names the adapter.
        EXPECT_EQ(adapter->description, std::string("veth (") + link.interface + ")");
        EXPECT_THAT(adapter->mac_address, testing::StrCaseEq(link.mac));
        EXPECT_EQ(adapter->dhcp_enabled, link.dhcp);
        EXPECT_EQ(adapter->dns_1, link.dns_1);
        EXPECT_EQ(adapter->dns_2, link.dns_2);
    }
    // The unmanaged peers and loopback are not adapters one may switch.
    EXPECT_EQ(adapters.size(), std::size(links));
}

TEST_F(nm_real_listing, busiest_link_comes_first) {
    // Either link may lead after the DHCP exchange; traffic decides.
    for (const auto& link : links) {
        SCOPED_TRACE(link.interface);
        ASSERT_TRUE(nm_real::push_frames(link.interface, 2000));
        std::vector<adapter_info> adapters;
        recording_log log;
        ASSERT_EQ(
            system_services(settings_from_environment()).list_switchable_adapters(adapters, log),
            result_code::success);
        ASSERT_FALSE(adapters.empty());
        EXPECT_TRUE(adapters.front().description.ends_with(suffix(link.interface)))
            << adapters.front().description;
    }
}

using nm_real_write = nm_real_test;

// Both links are written, then checked once more after the daemon restarts.
TEST_F(nm_real_write, switch_reaches_live_dns_and_profile_file_and_survives_a_restart) {
    const auto server = dns_server("127.0.0.9");
    auto expected_live = [](const link_case& link) {
        return std::string("127.0.0.9 | ") + link.dns_1;
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.interface);
        const auto key = cli_key(link.interface);
        ASSERT_FALSE(key.empty());
        const auto switched = nm_real::run({cli(), "switch", key, "127.0.0.9"});
        ASSERT_EQ(switched.status, 0) << switched.errors;
        EXPECT_THAT(switched.errors, testing::HasSubstr("切换网卡DNS成功"));

        // The new first server, the adapter's old first server second.
        EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", expected_live(link)),
                  expected_live(link));
        const auto file = nm_real::profile_text(link.profile);
        EXPECT_THAT(file, testing::HasSubstr(std::string("dns=127.0.0.9;") + link.dns_1 + ";"));
        // Servers from DHCP would otherwise be added behind the pair.
        EXPECT_THAT(file, testing::HasSubstr("ignore-auto-dns=true"));
        EXPECT_EQ(nm_real::profile_mode(link.profile), 0600u);
    }

    ASSERT_TRUE(nm_real::restart());
    std::vector<adapter_info> adapters;
    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment()).list_switchable_adapters(adapters, log),
              result_code::success);
    for (const auto& link : links) {
        SCOPED_TRACE(link.interface);
        EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", expected_live(link)),
                  expected_live(link));
        const auto* adapter = find_adapter(adapters, link.interface);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->dns_1, "127.0.0.9");
        EXPECT_EQ(adapter->dns_2, link.dns_1);
        // Static servers now, so no longer shown as automatic.
        EXPECT_FALSE(adapter->dhcp_enabled);
    }
}

// Run with the harness's --auth root-only.
using nm_real_refusal = nm_real_test;

TEST_F(nm_real_refusal, unprivileged_caller_is_refused_and_nothing_changes) {
    if (!nm_real::root_only()) {
        GTEST_SKIP() << "needs the daemon with auth-polkit=root-only";
    }
    const auto server = dns_server("127.0.0.9");
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto file_before = nm_real::profile_text(link.profile);
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    ASSERT_FALSE(live_before.empty());

    const auto refused = nm_real::run_as_nobody({cli(), "switch", key, "127.0.0.9"});
    EXPECT_EQ(refused.status, 7) << refused.errors;
    EXPECT_THAT(refused.errors, testing::HasSubstr("切换网卡DNS失败"));
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), live_before);
    EXPECT_EQ(nm_real::profile_text(link.profile), file_before);

    // The same call as root goes through: the refusal was the caller's rights.
    const auto allowed = nm_real::run({cli(), "switch", key, "127.0.0.9"});
    EXPECT_EQ(allowed.status, 0) << allowed.errors;
    const std::string switched = std::string("127.0.0.9 | ") + link.dns_1;
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", switched), switched);

    // Nor may such a caller put the adapter back.
    const auto file_switched = nm_real::profile_text(link.profile);
    const auto no_restore = nm_real::run_as_nobody({cli(), "restore", key});
    EXPECT_EQ(no_restore.status, 7) << no_restore.errors;
    EXPECT_THAT(no_restore.errors, testing::HasSubstr("拒绝访问"));
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), switched);
    EXPECT_EQ(nm_real::profile_text(link.profile), file_switched);
}

// A resolver that answered the probe and then stops answering must not stay
// the machine's DNS: the one-click job takes the write back and fails with 7.
using nm_real_rollback = nm_real_test;

TEST_F(nm_real_rollback, a_server_silent_after_the_probe_is_rolled_back) {
    // Honest through the whole probe (its samples, the fresh names under the
    // zone and under com and net, the DNSSEC pair, whose broken name comes
    // last), silent from then on: the check after the write finds silence.
    auto probed = std::make_shared<std::atomic<bool>>(false);
    const auto fading = std::make_unique<scripted_dns_responder>(
        [probed](std::span<const std::uint8_t> query, std::size_t) {
            std::vector<scripted_dns_responder::reply> replies;
            if (probed->load()) {
                return replies;
            }
            // The test domain (www.baidu.com by default) is under com too.
            const bool fresh_under_tld = (scripted_dns_responder::asks_under(query, "com") ||
                                          scripted_dns_responder::asks_under(query, "net")) &&
                                         !scripted_dns_responder::asks_under(query, "baidu.com");
            const bool nowhere =
                scripted_dns_responder::asks_under(query, uncached_zone) || fresh_under_tld;
            replies.push_back({nowhere ? scripted_dns_responder::nxdomain(query)
                                       : scripted_dns_responder::answer(query),
                               {}});
            if (scripted_dns_responder::asks_under(query, "dnssec-failed.org")) {
                probed->store(true);
            }
            return replies;
        },
        "127.0.0.9", 53);
    const auto list_file = std::filesystem::temp_directory_path() / "vantoro-rollback-list.json";
    std::ofstream(list_file) << R"({"status": "success", "data": [{"view_name": "Lab", )"
                             << R"("info": [{"vip": "127.0.0.9", "uptime": "99.9%"}]}]})";
    list_service_process list({list_file.string()});
    setenv("VANTORO_LIST_HOST", list.host().c_str(), 1);

    const auto& link = links[0];
    ASSERT_TRUE(nm_real::push_frames(link.interface, 5000)); // the busiest, so the one written
    const auto file_before = nm_real::profile_text(link.profile);
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    ASSERT_FALSE(live_before.empty());

    const auto job = nm_real::run({cli(), "auto"});
    EXPECT_EQ(job.status, 7) << job.errors;
    EXPECT_THAT(job.errors, testing::HasSubstr("开始切换DNS_1[127.0.0.9]"));
    EXPECT_THAT(job.errors,
                testing::HasSubstr("DNS[127.0.0.9]切换后检测失败-->[新的DNS服务器无应答]"));
    EXPECT_GE(fading->queries_received(), 4u); // the write was checked, not skipped
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    const auto file_after = nm_real::profile_text(link.profile);
    EXPECT_EQ(keyfile_section(file_after, "ipv4"), keyfile_section(file_before, "ipv4"));
    EXPECT_THAT(file_after, testing::Not(testing::HasSubstr("vantoro")));
    std::filesystem::remove(list_file);
}

// Restore brings back the adapter's own setting from before the first change,
// not the first change itself: static servers, or the automatic ones.
using nm_real_restore = nm_real_test;

TEST_F(nm_real_restore, after_two_changes_the_own_setting_comes_back) {
    std::vector<std::unique_ptr<scripted_dns_responder>> servers;
    for (const char* address : {"127.0.0.9", "127.0.0.10", "198.51.100.53", "192.0.2.53"}) {
        servers.push_back(dns_server(address));
    }
    // The static link only: on the DHCP link NetworkManager 1.42 loses the
    // live servers of a Reapply that follows another within moments, and the
    // check rightly rolls such a restore back. The DHCP link's restore has a
    // test of its own that waits for the link to settle between the changes.
    const auto& link = links[0];
    ASSERT_FALSE(link.dhcp);
    SCOPED_TRACE(link.interface);
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    ASSERT_FALSE(live_before.empty());
    for (const char* server : {"127.0.0.9", "127.0.0.10"}) {
        const auto switched = nm_real::run({cli(), "switch", key, server});
        ASSERT_EQ(switched.status, 0) << switched.errors;
    }
    const std::string changed = "127.0.0.10 | 127.0.0.9";
    ASSERT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", changed), changed);

    const auto restored = nm_real::run({cli(), "restore", key});
    ASSERT_EQ(restored.status, 0) << restored.errors;
    EXPECT_THAT(restored.errors, testing::HasSubstr("还原网卡DNS成功"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    const auto file = nm_real::profile_text(link.profile);
    EXPECT_THAT(file, testing::Not(testing::HasSubstr("vantoro")));
    EXPECT_THAT(file, testing::Not(testing::HasSubstr("127.0.0.")));
    EXPECT_THAT(file,
                testing::HasSubstr(std::string("dns=") + link.dns_1 + ";" + link.dns_2 + ";"));

    // The record went with the restore: a second one leaves the adapter alone.
    const auto again = nm_real::run({cli(), "restore", key});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_THAT(again.errors, testing::HasSubstr("从未被修改过"));
}

// On a DHCP link the own setting is the automatic servers: after a switch,
// restore hands the link back to DHCP.
TEST_F(nm_real_restore, on_a_dhcp_link_the_automatic_servers_come_back) {
    std::vector<std::unique_ptr<scripted_dns_responder>> servers;
    // The first server after each write is checked: the switch's, then DHCP's.
    for (const char* address : {"127.0.0.9", "192.0.2.53"}) {
        servers.push_back(dns_server(address));
    }
    const auto& link = links[1];
    ASSERT_TRUE(link.dhcp);
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const std::string automatic = std::string(link.dns_1) + " | " + link.dns_2;
    ASSERT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), automatic);
    const auto file_before = nm_real::profile_text(link.profile);
    // The link's own lease must be settled too before the first change.
    ASSERT_TRUE(await_settled_lease(link.interface, 0))
        << "DHCP4: " << nm_real::device_field(link.interface, "DHCP4");

    const auto switch_started = epoch_seconds();
    const auto switched = nm_real::run({cli(), "switch", key, "127.0.0.9"});
    ASSERT_EQ(switched.status, 0) << switched.errors;
    const std::string changed = std::string("127.0.0.9 | ") + link.dns_1;
    ASSERT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", changed), changed);
    ASSERT_THAT(nm_real::profile_text(link.profile), testing::HasSubstr("vantoro"));
    ASSERT_TRUE(await_settled_lease(link.interface, switch_started))
        << "DHCP4: " << nm_real::device_field(link.interface, "DHCP4");

    const auto restored = nm_real::run({cli(), "restore", key});
    ASSERT_EQ(restored.status, 0) << restored.errors;
    EXPECT_THAT(restored.errors, testing::HasSubstr("还原网卡DNS成功"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", automatic), automatic);
    // Servers from DHCP again, and no static ones of the profile's own.
    auto profile_setting = [&](const std::string& name) {
        auto text =
            nm_real::run({"/usr/bin/nmcli", "-g", name, "connection", "show", link.profile}).output;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    };
    EXPECT_EQ(profile_setting("ipv4.ignore-auto-dns"), "no");
    EXPECT_EQ(profile_setting("ipv4.dns"), "");
    const auto file = nm_real::profile_text(link.profile);
    EXPECT_EQ(keyfile_section(file, "ipv4"), keyfile_section(file_before, "ipv4"));
    EXPECT_THAT(file, testing::Not(testing::HasSubstr("vantoro")));

    std::vector<adapter_info> adapters;
    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment()).list_switchable_adapters(adapters, log),
              result_code::success);
    const auto* adapter = find_adapter(adapters, link.interface);
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->dhcp_enabled);
    EXPECT_EQ(adapter->dns_1, link.dns_1);
    EXPECT_EQ(adapter->dns_2, link.dns_2);
}

} // namespace

namespace {

// A run of Vantoro that ended mid-write leaves its checkpoint on the device,
// and with it a timer that would undo whatever is written next.
using nm_real_checkpoint = nm_real_test;

TEST_F(nm_real_checkpoint, a_checkpoint_left_on_the_device_does_not_undo_the_next_switch) {
    const auto server = dns_server("127.0.0.9");
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    std::string detail;
    const auto bus = nm_bus::open(detail);
    ASSERT_TRUE(bus) << detail;
    const auto create = [&] {
        return bus->call(nm_manager_path, nm_service, "CheckpointCreate",
                         {dbus_array("o", {dbus_object_path(nm_devices_prefix + key)}),
                          dbus_uint32(6), dbus_uint32(0)});
    };
    const bus_reply left = create();
    ASSERT_TRUE(left.ok()) << left.detail;
    // What the adapter layer tells apart from a refusal, in the daemon's words.
    const bus_reply second = create();
    EXPECT_EQ(second.error_name, "org.freedesktop.NetworkManager.InvalidArguments");
    EXPECT_EQ(second.detail, "org.freedesktop.NetworkManager.InvalidArguments: device '" +
                                 std::string(link.interface) +
                                 "' is already included in checkpoint " + left.values[0].text);

    const auto switched = nm_real::run({cli(), "switch", key, "127.0.0.9"});
    ASSERT_EQ(switched.status, 0) << switched.errors;
    EXPECT_THAT(switched.errors, testing::Not(testing::HasSubstr("checkpoint")));
    const std::string expected = std::string("127.0.0.9 | ") + link.dns_1;
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", expected), expected);
    // Well past the left checkpoint's six seconds.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), expected);
    EXPECT_THAT(nm_real::profile_text(link.profile), testing::HasSubstr("dns=127.0.0.9;"));
    EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
}

TEST_F(nm_real_checkpoint, a_writer_killed_mid_check_is_rolled_back_by_the_daemon) {
    const auto silent = dns_server("127.0.0.11", 0);
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    const auto file_before = nm_real::profile_text(link.profile);
    ASSERT_NO_FATAL_FAILURE(kill_writer_mid_check(key, *silent));
    const auto killed = std::chrono::steady_clock::now();

    // Nobody is left to undo the write but the daemon, whose timer is running.
    const std::string unchecked = "127.0.0.11 | " + live_before.substr(0, live_before.find(' '));
    ASSERT_NE(unchecked, live_before);
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), unchecked);
    EXPECT_EQ(daemon_checkpoints().size(), 1u);
    // The timer of the check is seconds, not minutes.
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before,
                                          std::chrono::seconds(40)),
              live_before);
    EXPECT_GE(std::chrono::steady_clock::now() - killed, std::chrono::seconds(2));
    const auto file_after = nm_real::profile_text(link.profile);
    for (const char* section : {"ipv4", "user"}) {
        EXPECT_EQ(keyfile_section(file_after, section), keyfile_section(file_before, section));
    }
    EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
}

// The next write starts from the last setting known good, not from the
// unchecked one the killed writer left: when it fails too, that is where the
// adapter goes back to.
TEST_F(nm_real_checkpoint,
       a_failed_write_after_a_killed_writer_goes_back_to_the_last_good_setting) {
    const auto silent = dns_server("127.0.0.11", 0);
    const auto also_silent = dns_server("127.0.0.12", 0);
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    const auto file_before = nm_real::profile_text(link.profile);
    ASSERT_NO_FATAL_FAILURE(kill_writer_mid_check(key, *silent));

    ASSERT_NE(nm_real::device_field(link.interface, "IP4.DNS"), live_before);
    const auto next = nm_real::run({cli(), "switch", key, "127.0.0.12"});
    EXPECT_EQ(next.status, 7) << next.errors;
    EXPECT_THAT(next.errors, testing::HasSubstr("DNS[127.0.0.12]切换后检测失败"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    const auto file_after = nm_real::profile_text(link.profile);
    for (const char* section : {"ipv4", "user"}) {
        EXPECT_EQ(keyfile_section(file_after, section), keyfile_section(file_before, section));
    }
    EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
}

// A change a killed writer left under its checkpoint is put back before any
// job reads the adapters, so that no job measures, shows or keeps servers the
// daemon is about to take away.
using nm_real_left_change = nm_real_test;

// Silent to the killed writer (its seven lookups and its check), answering
// after: a resolver that works, as the pair a user wanted usually does.
std::unique_ptr<scripted_dns_responder> late_dns_server(const std::string& address) {
    return std::make_unique<scripted_dns_responder>(
        [](std::span<const std::uint8_t> query, std::size_t index) {
            std::vector<scripted_dns_responder::reply> replies;
            if (index >= asked_before_the_write + 1) {
                replies.push_back({scripted_dns_responder::asks_under(query, uncached_zone)
                                       ? scripted_dns_responder::nxdomain(query)
                                       : scripted_dns_responder::answer(query),
                                   {}});
            }
            return replies;
        },
        address, 53);
}

std::string undone_line(const std::string& key) {
    return "网卡[" + key + "]上有一次未完成的DNS修改（上次运行在检测中结束），已撤销";
}

TEST_F(nm_real_left_change, auto_after_a_killed_writer_does_not_keep_what_the_daemon_undoes) {
    const auto half_done = late_dns_server("127.0.0.11");
    const auto listed = dns_server("127.0.0.9");
    const auto list_file = std::filesystem::temp_directory_path() / "vantoro-left-list.json";
    std::ofstream(list_file) << R"({"status": "success", "data": [{"view_name": "Lab", )"
                             << R"("info": [{"vip": "127.0.0.9", "uptime": "99.9%"}]}]})";
    list_service_process list({list_file.string()});
    setenv("VANTORO_LIST_HOST", list.host().c_str(), 1);
    const auto& link = links[0];
    ASSERT_TRUE(nm_real::push_frames(link.interface, 5000)); // the busiest, so the one written
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    ASSERT_NO_FATAL_FAILURE(kill_writer_mid_check(key, *half_done));
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(nm_real::device_field(link.interface, "IP4.DNS"),
              std::string("127.0.0.11 | ") + link.dns_1);

    const auto job = nm_real::run({cli(), "auto"});
    EXPECT_EQ(job.status, 0) << job.errors;
    EXPECT_THAT(job.errors, testing::HasSubstr(undone_line(key)));
    EXPECT_THAT(job.errors, testing::Not(testing::HasSubstr("保持当前DNS不变")));
    EXPECT_THAT(job.errors, testing::HasSubstr("开始切换DNS_1[127.0.0.9]"));
    // Well past the timer the killed writer's checkpoint had.
    std::this_thread::sleep_until(killed + std::chrono::seconds(15));
    // The link's own first server is silent here: it is no backup, so the
    // one resolver that answers backs itself up (the daemon shows it once).
    EXPECT_THAT(job.errors, testing::HasSubstr("首选DNS[127.0.0.9]兼作备用DNS"));
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), "127.0.0.9");
    EXPECT_THAT(nm_real::profile_text(link.profile), testing::HasSubstr("dns=127.0.0.9;"));
    EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
    unsetenv("VANTORO_LIST_HOST");
    std::filesystem::remove(list_file);
}

// The jobs that write nothing read the adapters as they stay too.
TEST_F(nm_real_left_change, every_job_settles_a_left_change_before_it_reads_the_adapters) {
    const auto listed = dns_server("127.0.0.9");
    const auto list_file = std::filesystem::temp_directory_path() / "vantoro-left-list2.json";
    std::ofstream(list_file) << R"({"status": "success", "data": [{"view_name": "Lab", )"
                             << R"("info": [{"vip": "127.0.0.9", "uptime": "99.9%"}]}]})";
    list_service_process list({list_file.string()});
    setenv("VANTORO_LIST_HOST", list.host().c_str(), 1);
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    const auto file_before = nm_real::profile_text(link.profile);
    const struct {
        std::vector<std::string> arguments;
        const char* shows; // on standard output or error
    } jobs[] = {
        {{"adapters"}, link.dns_1},
        {{"dns"}, "127.0.0.9"},
        // The record went with the rollback: nothing of Vantoro's is left.
        {{"restore", key}, "从未被修改过"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.arguments.front());
        const auto half_done = late_dns_server("127.0.0.11"); // silent to each writer anew
        ASSERT_NO_FATAL_FAILURE(kill_writer_mid_check(key, *half_done));
        ASSERT_NE(nm_real::device_field(link.interface, "IP4.DNS"), live_before);
        std::vector<std::string> argv{cli()};
        argv.insert(argv.end(), job.arguments.begin(), job.arguments.end());
        const auto ran = nm_real::run(argv);
        EXPECT_EQ(ran.status, 0) << ran.errors;
        EXPECT_THAT(ran.errors, testing::HasSubstr(undone_line(key)));
        EXPECT_THAT(ran.output + ran.errors, testing::HasSubstr(job.shows));
        EXPECT_THAT(ran.output, testing::Not(testing::HasSubstr("127.0.0.11")));
        // At once, not when the daemon's timer would have run out.
        EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), live_before);
        EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
        const auto file_after = nm_real::profile_text(link.profile);
        for (const char* section : {"ipv4", "user"}) {
            EXPECT_EQ(keyfile_section(file_after, section), keyfile_section(file_before, section));
        }
    }
    unsetenv("VANTORO_LIST_HOST");
    std::filesystem::remove(list_file);
}

// A writer still alive owns its checkpoint: a job run beside it leaves the
// check to it, and the writer keeps or undoes its own write.
TEST_F(nm_real_left_change, every_job_leaves_the_check_of_a_live_writer_alone) {
    const auto silent = dns_server("127.0.0.11", 0);
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    child_process writer({cli(), "switch", key, silent->address()});
    ASSERT_TRUE(await_query(*silent, asked_before_the_write + 1)) << writer.error_output();

    const auto listed = nm_real::run({cli(), "adapters"});
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_THAT(listed.errors, testing::Not(testing::HasSubstr("未完成的DNS修改")));
    EXPECT_THAT(listed.output, testing::HasSubstr("\t127.0.0.11\t"));
    EXPECT_EQ(daemon_checkpoints().size(), 1u);

    const auto status = writer.wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 7) << writer.error_output();
    EXPECT_THAT(writer.error_output(), testing::HasSubstr("DNS[127.0.0.11]切换后检测失败"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    EXPECT_EQ(daemon_checkpoints(), std::vector<std::string>{});
}

// NetworkManager 1.42 at times loses the lease of a DHCP link on a Reapply
// that follows another closely; restore activates the connection again.
using nm_real_dhcp = nm_real_test;

TEST_F(nm_real_dhcp, a_switch_then_a_restore_at_once_succeeds_ten_times_in_a_row) {
    std::vector<std::unique_ptr<scripted_dns_responder>> servers;
    for (const char* address : {"127.0.0.9", "192.0.2.53"}) {
        servers.push_back(dns_server(address));
    }
    const auto& link = links[1];
    ASSERT_TRUE(link.dhcp);
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const std::string automatic = std::string(link.dns_1) + " | " + link.dns_2;
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(run);
        const auto switched = nm_real::run({cli(), "switch", key, "127.0.0.9"});
        ASSERT_EQ(switched.status, 0) << switched.errors;
        const auto restored = nm_real::run({cli(), "restore", key});
        ASSERT_EQ(restored.status, 0) << restored.errors;
        EXPECT_THAT(restored.errors, testing::HasSubstr("还原网卡DNS成功"));
        EXPECT_THAT(restored.errors, testing::Not(testing::HasSubstr("当前无应答")));
        EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", automatic), automatic);
    }
}

// The user's own static servers come back even when they do not answer now.
TEST_F(nm_real_restore, the_own_setting_comes_back_even_when_its_server_is_silent) {
    const auto server = dns_server("127.0.0.9");
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const std::string own = std::string(link.dns_1) + " | " + link.dns_2;
    const auto switched = nm_real::run({cli(), "switch", key, "127.0.0.9"});
    ASSERT_EQ(switched.status, 0) << switched.errors;

    const auto restored = nm_real::run({cli(), "restore", key});
    EXPECT_EQ(restored.status, 0) << restored.errors;
    EXPECT_THAT(restored.errors, testing::HasSubstr("原有DNS服务器[" + std::string(link.dns_1) +
                                                    "]当前无应答，仍已恢复"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", own), own);
    EXPECT_THAT(nm_real::profile_text(link.profile), testing::Not(testing::HasSubstr("vantoro")));
}

} // namespace

namespace {

// Run with the harness's dual_stack links: nm-dual takes IPv4 from DHCP and
// IPv6 from a router that advertises its servers (RDNSS) and hands them out
// over DHCPv6.
using nm_real_dual = nm_real_test;

const char* const dual = "nm-dual";
const std::string router_ipv4 = "192.0.2.53 | 192.0.2.54";
const std::string router_ipv6 = "2001:db8:5::53 | 2001:db8:5::54";

// nmcli's terse output escapes the colons of IPv6 addresses.
std::string unescaped(std::string text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

std::string live_ipv6(const std::string& interface) {
    return unescaped(nm_real::device_field(interface, "IP6.DNS"));
}

std::string await_ipv6(const std::string& interface, const std::string& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto value = live_ipv6(interface);
        if (value == expected || std::chrono::steady_clock::now() > until) {
            return value;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The live DNS of the link as NetworkManager shows it, for the test's log.
void show_live_dns(const char* when) {
    const auto shown =
        nm_real::run({"/usr/bin/nmcli", "-f", "IP4.DNS,IP6.DNS", "device", "show", dual});
    std::cout << "--- live DNS of " << dual << " " << when << ":\n" << shown.output;
}

std::uint32_t dual_key() {
    std::vector<adapter_info> adapters;
    recording_log log;
    if (system_services(settings_from_environment()).list_switchable_adapters(adapters, log) !=
        result_code::success) {
        return 0;
    }
    const auto* adapter = find_adapter(adapters, dual);
    return adapter != nullptr ? adapter->index : 0;
}

TEST_F(nm_real_dual, a_switch_replaces_the_routers_ipv6_servers_and_restore_brings_them_back) {
    std::vector<std::unique_ptr<scripted_dns_responder>> servers;
    // The first IPv4 server after each write is checked: the switch's, then DHCP's.
    for (const char* address : {"127.0.0.9", "192.0.2.53"}) {
        servers.push_back(dns_server(address));
    }
    ASSERT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    ASSERT_EQ(nm_real::device_field(dual, "IP4.DNS"), router_ipv4);
    show_live_dns("before the switch");
    std::vector<adapter_info> adapters;
    recording_log listing;
    ASSERT_EQ(
        system_services(settings_from_environment()).list_switchable_adapters(adapters, listing),
        result_code::success);
    const auto* adapter = find_adapter(adapters, dual);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->dns6_1, "2001:db8:5::53");
    EXPECT_EQ(adapter->dns6_2, "2001:db8:5::54");
    const auto key = adapter->index;
    const auto file_before = nm_real::profile_text("wired-dual");
    ASSERT_TRUE(await_settled_lease(dual, 0)) << "DHCP4: " << nm_real::device_field(dual, "DHCP4");

    // Each write leaves exactly its own servers in force, of both families:
    // with an IPv6 pair, that pair; without one, no IPv6 server at all. (Each
    // changes IPv4 too, so that each takes a fresh lease to wait for.)
    const struct {
        dns_assignment written;
        const char* ipv6;
    } writes[] = {
        {{"127.0.0.9", "192.0.2.54", "fd00:5::53", "fd00:5::54"}, "fd00:5::53 | fd00:5::54"},
        {{"127.0.0.9", "192.0.2.53"}, ""},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.ipv6);
        const auto started = epoch_seconds();
        recording_log log;
        ASSERT_EQ(
            system_services(settings_from_environment()).set_adapter_dns(key, write.written, log),
            result_code::success)
            << testing::PrintToString(log.texts());
        EXPECT_EQ(live_ipv6(dual), write.ipv6);
        EXPECT_EQ(nm_real::device_field(dual, "IP4.DNS"), "127.0.0.9 | " + write.written.secondary);
        show_live_dns(write.ipv6[0] != '\0' ? "after a switch with an IPv6 pair"
                                            : "after a switch without IPv6");
        ASSERT_TRUE(await_settled_lease(dual, started))
            << "DHCP4: " << nm_real::device_field(dual, "DHCP4");
    }
    const auto file = nm_real::profile_text("wired-dual");
    EXPECT_EQ(keyfile_section(file, "ipv6"),
              (std::vector<std::string>{"ignore-auto-dns=true", "method=auto"}));

    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment()).restore_adapter_dns(key, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    EXPECT_EQ(nm_real::await_device_field(dual, "IP4.DNS", router_ipv4), router_ipv4);
    show_live_dns("after the restore");
    const auto restored = nm_real::profile_text("wired-dual");
    for (const char* section : {"ipv4", "ipv6"}) {
        EXPECT_EQ(keyfile_section(restored, section), keyfile_section(file_before, section))
            << section;
    }
    EXPECT_THAT(restored, testing::Not(testing::HasSubstr("vantoro")));
}

// What the previous version did to a link: static IPv4 servers, automatic
// ones ignored, and a record of the IPv4 setting only.
void write_as_the_previous_version(std::uint32_t key) {
    std::string detail;
    const auto bus = nm_bus::open(detail);
    ASSERT_TRUE(bus) << detail;
    nm_target target;
    const auto found = find_nm_target(*bus, key, target);
    ASSERT_TRUE(found.ok()) << found.detail;
    dbus_value settings = target.settings;
    set_kept_record(settings, "ignore-auto-dns=false;dns=");
    put_dns(settings, {*ipv4_literal("127.0.0.9"), *ipv4_literal("192.0.2.54")}, true);
    const auto stored = bus->call(target.settings_path, nm_connection_interface, "Update2",
                                  {settings, dbus_uint32(1), dbus_array("{sv}")});
    ASSERT_TRUE(stored.ok()) << stored.detail;
    const auto applied = bus->call(target.device_path, nm_device_interface, "Reapply",
                                   {dbus_array("{sa{sv}}"), dbus_uint64(0), dbus_uint32(0)});
    ASSERT_TRUE(applied.ok()) << applied.detail;
}

TEST_F(nm_real_dual, a_link_switched_by_the_previous_version_is_restored_in_both_families) {
    std::vector<std::unique_ptr<scripted_dns_responder>> servers;
    for (const char* address : {"127.0.0.9", "192.0.2.53"}) {
        servers.push_back(dns_server(address));
    }
    ASSERT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    const auto key = dual_key();
    ASSERT_NE(key, 0u);
    const auto file_before = nm_real::profile_text("wired-dual");
    ASSERT_TRUE(await_settled_lease(dual, 0));

    auto started = epoch_seconds();
    ASSERT_NO_FATAL_FAILURE(write_as_the_previous_version(key));
    EXPECT_EQ(nm_real::await_device_field(dual, "IP4.DNS", "127.0.0.9 | 192.0.2.54"),
              "127.0.0.9 | 192.0.2.54");
    EXPECT_EQ(live_ipv6(dual), router_ipv6); // it left IPv6 alone
    ASSERT_TRUE(await_settled_lease(dual, started));

    // This version's switch keeps the old record and adds the IPv6 setting
    // the link still has from its user. (Another IPv4 pair, for a fresh lease
    // to wait for.)
    started = epoch_seconds();
    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment())
                  .set_adapter_dns(key, {"127.0.0.9", "192.0.2.53", "fd00:5::53", ""}, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(live_ipv6(dual), "fd00:5::53");
    EXPECT_THAT(nm_real::profile_text("wired-dual"),
                testing::HasSubstr("vantoro.original-dns=ignore-auto-dns=false;dns=;"
                                   "ipv6.ignore-auto-dns=false;ipv6.dns="));
    ASSERT_TRUE(await_settled_lease(dual, started));

    ASSERT_EQ(system_services(settings_from_environment()).restore_adapter_dns(key, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    EXPECT_EQ(nm_real::await_device_field(dual, "IP4.DNS", router_ipv4), router_ipv4);
    const auto restored = nm_real::profile_text("wired-dual");
    for (const char* section : {"ipv4", "ipv6"}) {
        EXPECT_EQ(keyfile_section(restored, section), keyfile_section(file_before, section))
            << section;
    }
}

// Where only IPv6 resolvers answered, the switch writes the IPv6 pair alone:
// the link keeps its IPv4 servers from DHCP and its stored IPv4 setting, and
// the IPv6 first server is the one checked, so a silent one is rolled back.
TEST_F(nm_real_dual, an_ipv6_pair_alone_leaves_ipv4_as_it_is_and_is_checked_on_ipv6) {
    const auto server = dns_server("fd00:5::53");
    ASSERT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    ASSERT_EQ(nm_real::device_field(dual, "IP4.DNS"), router_ipv4);
    const auto key = dual_key();
    ASSERT_NE(key, 0u);
    const auto file_before = nm_real::profile_text("wired-dual");
    ASSERT_TRUE(await_settled_lease(dual, 0));

    recording_log silent;
    EXPECT_EQ(system_services(settings_from_environment())
                  .set_adapter_dns(key, {"", "", "fd00:5::55", "fd00:5::53"}, silent),
              result_code::switch_adapter_dns_failed)
        << testing::PrintToString(silent.texts());
    EXPECT_THAT(testing::PrintToString(silent.texts()), testing::HasSubstr("DNS[fd00:5::55]"));
    EXPECT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    EXPECT_EQ(nm_real::await_device_field(dual, "IP4.DNS", router_ipv4), router_ipv4);

    recording_log log;
    ASSERT_EQ(system_services(settings_from_environment())
                  .set_adapter_dns(key, {"", "", "fd00:5::53", "fd00:5::54"}, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    show_live_dns("after an IPv6-only switch");
    EXPECT_EQ(live_ipv6(dual), "fd00:5::53 | fd00:5::54");
    EXPECT_EQ(nm_real::device_field(dual, "IP4.DNS"), router_ipv4);
    const auto file = nm_real::profile_text("wired-dual");
    EXPECT_EQ(keyfile_section(file, "ipv4"), keyfile_section(file_before, "ipv4"));
    EXPECT_EQ(keyfile_section(file, "ipv6"),
              (std::vector<std::string>{"dns=fd00:5::53;fd00:5::54;", "ignore-auto-dns=true",
                                        "method=auto"}));

    ASSERT_EQ(system_services(settings_from_environment()).restore_adapter_dns(key, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(await_ipv6(dual, router_ipv6), router_ipv6);
    EXPECT_EQ(nm_real::device_field(dual, "IP4.DNS"), router_ipv4);
    const auto restored = nm_real::profile_text("wired-dual");
    for (const char* section : {"ipv4", "ipv6"}) {
        EXPECT_EQ(keyfile_section(restored, section), keyfile_section(file_before, section))
            << section;
    }
}

// Run with the harness's link_shapes links: one link of each shape a
// dual-stack switch meets.
using nm_real_shapes = nm_real_test;

TEST_F(nm_real_shapes, each_write_leaves_exactly_its_servers_and_restore_the_own_ones) {
    const auto server = dns_server("127.0.0.9");
    const struct {
        const char* interface;
        const char* profile;
        bool dhcp;
        const char* own4;
        const char* own6;
    } shapes[] = {
        {"nm-s4ra", "static-ra", false, "198.51.100.53 | 198.51.100.54", "fd00:53::53"},
        {"nm-d4d6", "dhcp-dhcp6", true, "192.0.2.53 | 192.0.2.54", "fd00:54::53"},
        {"nm-s4off", "static-off", false, "203.0.113.53", ""},
        {"nm-d4s6", "dhcp-static6", true, "10.53.4.53", "fd00:56::53"},
    };
    // Without an IPv6 pair the link keeps no IPv6 server, the router's least
    // of all; with one, that pair alone (none where IPv6 is off). Each write
    // changes IPv4 too, so that a DHCP link takes a fresh lease to wait for.
    const struct {
        dns_assignment written;
        const char* ipv4;
        const char* ipv6;
    } writes[] = {
        {{"127.0.0.9", "127.0.0.10"}, "127.0.0.9 | 127.0.0.10", ""},
        {{"127.0.0.9", "127.0.0.11", "fd00:99::53", "fd00:99::54"},
         "127.0.0.9 | 127.0.0.11",
         "fd00:99::53 | fd00:99::54"},
    };
    std::vector<adapter_info> adapters;
    recording_log listing;
    ASSERT_EQ(
        system_services(settings_from_environment()).list_switchable_adapters(adapters, listing),
        result_code::success);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.interface);
        const auto* adapter = find_adapter(adapters, shape.interface);
        ASSERT_NE(adapter, nullptr);
        const auto key = adapter->key();
        ASSERT_EQ(nm_real::device_field(shape.interface, "IP4.DNS"), shape.own4);
        ASSERT_EQ(await_ipv6(shape.interface, shape.own6), shape.own6);
        const auto file_before = nm_real::profile_text(shape.profile);
        if (shape.dhcp) {
            ASSERT_TRUE(await_settled_lease(shape.interface, 0));
        }
        for (const auto& write : writes) {
            SCOPED_TRACE(write.ipv4);
            const auto started = epoch_seconds();
            recording_log log;
            EXPECT_EQ(system_services(settings_from_environment())
                          .set_adapter_dns(key, write.written, log),
                      result_code::success)
                << testing::PrintToString(log.texts());
            EXPECT_EQ(nm_real::device_field(shape.interface, "IP4.DNS"), write.ipv4);
            EXPECT_EQ(live_ipv6(shape.interface), *shape.own6 != '\0' ? write.ipv6 : "");
            if (shape.dhcp) {
                ASSERT_TRUE(await_settled_lease(shape.interface, started));
            }
        }
        const auto started = epoch_seconds();
        recording_log log;
        EXPECT_EQ(system_services(settings_from_environment()).restore_adapter_dns(key, log),
                  result_code::success)
            << testing::PrintToString(log.texts());
        EXPECT_EQ(nm_real::await_device_field(shape.interface, "IP4.DNS", shape.own4), shape.own4);
        EXPECT_EQ(await_ipv6(shape.interface, shape.own6), shape.own6);
        const auto restored = nm_real::profile_text(shape.profile);
        for (const char* section : {"ipv4", "ipv6"}) {
            EXPECT_EQ(keyfile_section(restored, section), keyfile_section(file_before, section))
                << section;
        }
        EXPECT_THAT(restored, testing::Not(testing::HasSubstr("vantoro")));
        if (shape.dhcp) {
            ASSERT_TRUE(await_settled_lease(shape.interface, started));
        }
    }
}

} // namespace

namespace {

// Run with the harness's --resolved: NetworkManager hands DNS to
// systemd-resolved on the same private bus, and unbound serves DNS over TLS
// on 127.0.0.40:853 only, with a certificate for dot.lab.test.
const char* const dot_server = "127.0.0.40";
const char* const dot_name = "dot.lab.test";
const char* const dot_domain = "www.bench.test";

// How many queries for the lab's name the DoT server has logged.
std::size_t dot_queries() {
    std::ifstream log(std::getenv("VANTORO_DOT_LOG"));
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(std::string(dot_domain) + ". A IN") != std::string::npos ? 1 : 0;
    }
    return count;
}

class nm_real_dot_test : public nm_real_test {
protected:
    void SetUp() override {
        nm_real_test::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (std::getenv("VANTORO_DOT_LOG") == nullptr) {
            GTEST_SKIP() << "needs testing/nm_real/nm-real --resolved";
        }
        setenv("VANTORO_TEST_DOMAIN", dot_domain, 1);
    }
    void TearDown() override { unsetenv("VANTORO_TEST_DOMAIN"); }

    // The machine's services with the test's own stand-in for the real
    // certificate check, which sees every call.
    system_services services() {
        return system_services(
            settings_from_environment(),
            [this](const std::string& address, const std::string& name, tls_refusal&) {
                checked.push_back(address + "#" + name);
                return true;
            });
    }

    std::vector<std::string> checked;
};

TEST_F(nm_real_dot_test, a_tls_switch_is_answered_over_tls_and_restore_puts_plain_dns_back) {
    // Port 53 of the DoT server: nothing may reach it.
    const auto plain = dns_server(dot_server);
    const auto own = dns_server(links[0].dns_1); // the link's own, checked after the restore
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    std::string mode;
    ASSERT_TRUE(nm_adapter_config{}.dns_mode(mode).ok());
    EXPECT_EQ(mode, "systemd-resolved");
    EXPECT_EQ(system_services(settings_from_environment()).dns_over_tls_unavailable(),
              std::nullopt);
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    const auto file_before = nm_real::profile_text(link.profile);
    const auto queries_before = dot_queries();

    recording_log log;
    ASSERT_EQ(services().set_adapter_dns(static_cast<std::uint32_t>(std::stoul(key)),
                                         {dot_server, dot_server, "", "", dot_name}, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(checked, std::vector<std::string>{std::string(dot_server) + "#" + dot_name});
    // The check after the write went through systemd-resolved, over TLS.
    EXPECT_GT(dot_queries(), queries_before);
    EXPECT_EQ(nm_real::device_field(link.interface, "IP4.DNS"), dot_server);
    const auto file = nm_real::profile_text(link.profile);
    EXPECT_THAT(file, testing::HasSubstr(std::string("dns=") + dot_server + "#" + dot_name + ";"));
    EXPECT_THAT(file, testing::HasSubstr("dns-over-tls=2"));

    // Any program's lookup now goes the same way.
    const auto after_write = dot_queries();
    std::string detail;
    const auto bus = nm_bus::open(detail);
    ASSERT_TRUE(bus) << detail;
    std::string why;
    EXPECT_TRUE(resolved_answers(*bus, if_nametoindex(link.interface), dot_domain, why)) << why;
    EXPECT_GT(dot_queries(), after_write);
    EXPECT_EQ(plain->queries_received(), 0u);

    // A plain switch after it takes strict DNS over TLS off again: plain
    // servers would answer nothing under it.
    ASSERT_EQ(system_services(settings_from_environment())
                  .set_adapter_dns(static_cast<std::uint32_t>(std::stoul(key)),
                                   {link.dns_1, link.dns_2}, log),
              result_code::success)
        << testing::PrintToString(log.texts());
    const auto plain_file = nm_real::profile_text(link.profile);
    EXPECT_THAT(plain_file, testing::HasSubstr("dns-over-tls=0"));
    EXPECT_THAT(plain_file, testing::Not(testing::HasSubstr("#" + std::string(dot_name))));

    ASSERT_EQ(system_services(settings_from_environment())
                  .restore_adapter_dns(static_cast<std::uint32_t>(std::stoul(key)), log),
              result_code::success)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    const auto restored = nm_real::profile_text(link.profile);
    EXPECT_EQ(keyfile_section(restored, "ipv4"), keyfile_section(file_before, "ipv4"));
    EXPECT_THAT(restored, testing::Not(testing::HasSubstr("dns-over-tls")));
    EXPECT_EQ(plain->queries_received(), 0u);
}

TEST_F(nm_real_dot_test, a_server_that_does_not_answer_over_tls_is_rolled_back) {
    // Plain DNS on port 53 only, no TLS.
    const auto plain_only = dns_server("127.0.0.41");
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto live_before = nm_real::device_field(link.interface, "IP4.DNS");
    const auto file_before = nm_real::profile_text(link.profile);

    recording_log log;
    EXPECT_EQ(services().set_adapter_dns(static_cast<std::uint32_t>(std::stoul(key)),
                                         {"127.0.0.41", "127.0.0.41", "", "", dot_name}, log),
              result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "DNS[127.0.0.41]切换后检测失败-->[新的DNS服务器无应答]，回滚网卡[" +
                                 key + "]的DNS设置...");
    EXPECT_THAT(log.events().front().detail(), testing::HasSubstr("ResolveHostname"));
    EXPECT_EQ(nm_real::await_device_field(link.interface, "IP4.DNS", live_before), live_before);
    const auto file_after = nm_real::profile_text(link.profile);
    EXPECT_EQ(keyfile_section(file_after, "ipv4"), keyfile_section(file_before, "ipv4"));
    EXPECT_THAT(file_after, testing::Not(testing::HasSubstr("dns-over-tls")));
    EXPECT_EQ(plain_only->queries_received(), 0u); // never asked in the clear
}

// A certificate check of the test's own, with the openssl command: the
// server's chain against `trusted` and its name against `name`.
bool openssl_accepts(const std::string& address, const std::string& name,
                     const std::string& trusted, tls_refusal& why) {
    const auto shown = nm_real::run({"/usr/bin/openssl", "s_client", "-connect", address + ":853",
                                     "-servername", name, "-verify_hostname", name,
                                     "-verify_return_error", "-CAfile", trusted, "-brief"});
    why = {probe_failure::certificate_refused, shown.errors.substr(0, shown.errors.find('\n'))};
    return shown.status == 0;
}

// systemd-resolved here would use such servers all the same: the check before
// the write is what keeps them out.
TEST_F(nm_real_dot_test, a_wrong_name_and_an_untrusted_server_are_refused_before_any_write) {
    const auto& link = links[0];
    const auto key = static_cast<std::uint32_t>(std::stoul(cli_key(link.interface)));
    const std::string lab_authority = std::getenv("VANTORO_DOT_CA");
    const std::string system_store = "/etc/ssl/certs/ca-certificates.crt";
    const struct {
        const char* what;
        const char* name;
        std::string trusted;
        result_code result;
    } cases[] = {
        {"a name the certificate is not for", "wrong.lab.test", lab_authority,
         result_code::switch_adapter_dns_failed},
        {"an authority the system does not trust", dot_name, system_store,
         result_code::switch_adapter_dns_failed},
        {"the right name from a trusted authority", dot_name, lab_authority, result_code::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file_before = nm_real::profile_text(link.profile);
        const auto queries_before = dot_queries();
        system_services checking(
            settings_from_environment(),
            [&](const std::string& address, const std::string& name, tls_refusal& why) {
                return openssl_accepts(address, name, c.trusted, why);
            });
        recording_log log;
        EXPECT_EQ(checking.set_adapter_dns(key, {dot_server, dot_server, "", "", c.name}, log),
                  c.result)
            << testing::PrintToString(log.texts());
        if (c.result == result_code::success) {
            EXPECT_GT(dot_queries(), queries_before);
            continue;
        }
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_THAT(log.texts()[0], testing::StartsWith(std::string("DNS服务器[") + dot_server +
                                                        "#" + c.name + "]的证书检查失败-->["));
        EXPECT_EQ(nm_real::profile_text(link.profile), file_before);
        EXPECT_EQ(dot_queries(), queries_before);
    }
}

TEST_F(nm_real_dot_test, the_cli_refuses_a_resolver_without_a_tls_name) {
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto file_before = nm_real::profile_text(link.profile);
    // The CLI process has no list lookup wired here, so no resolver has a name.
    const auto refused = nm_real::run({cli(), "switch", key, dot_server, "--tls"});
    EXPECT_EQ(refused.status, 7) << refused.errors;
    EXPECT_THAT(refused.errors, testing::HasSubstr("没有TLS服务器名"));
    EXPECT_EQ(nm_real::profile_text(link.profile), file_before);
}

// Without systemd-resolved behind NetworkManager (the harness's default,
// dns=none), DNS over TLS is not offered, and says why.
TEST_F(nm_real_write, dns_over_tls_is_refused_where_the_mode_is_not_systemd_resolved) {
    const auto& link = links[0];
    const auto key = cli_key(link.interface);
    ASSERT_FALSE(key.empty());
    const auto file_before = nm_real::profile_text(link.profile);
    const auto refused = nm_real::run({cli(), "switch", key, "127.0.0.40", "--tls"});
    EXPECT_EQ(refused.status, 7) << refused.errors;
    EXPECT_THAT(refused.errors, testing::HasSubstr("不提供DNS over TLS：NetworkManager的DNS模式为["
                                                   "none]，不是[systemd-resolved]"));
    EXPECT_EQ(nm_real::profile_text(link.profile), file_before);
}

} // namespace
