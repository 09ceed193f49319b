// The NetworkManager configuration against the stand-in on a private bus,
// inside a network namespace of the test's own (so the devices' interfaces
// exist and nothing of the machine's is touched): listing, the guarded write,
// the kept record and restore, and the faults a real daemon will not produce
// on demand. Needs root; skips and says why otherwise.
#include "adapters/adapter_dns.h"
#include "adapters/linux/nm_adapter_config.h"
#include "adapters/tests/standin_bus.h"
#include "testing/nm_standin_fixture.h"
#include "testing/recording_log.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using nlohmann::json;

std::uint32_t s_addr_of(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

const dns_check answers = [](const std::string&) { return true; };
const dns_check silent = [](const std::string&) { return false; };

class nm_backend : public ::testing::Test {
protected:
    static void start(const std::string& devices) {
        why_skipped = enter_private_network(devices);
        if (why_skipped.empty()) {
            why_skipped = standin.start(devices);
        }
    }
    static void SetUpTestSuite() { start({}); }
    static void TearDownTestSuite() { standin.stop(); }

    void SetUp() override {
        if (!why_skipped.empty()) {
            GTEST_SKIP() << why_skipped;
        }
    }

    // The adapters in the manager's order, without their counters (which
    // the kernel moves on its own), after a listing that read every one.
    std::vector<adapter_info> enumerate() {
        std::vector<adapter_info> out;
        EXPECT_TRUE(config.list_adapters(out).ok());
        for (auto& adapter : out) {
            EXPECT_EQ(adapter.counters, counters_fault::none) << adapter.counters_detail;
            adapter.received_octets = adapter.sent_octets = 0;
        }
        return out;
    }

    // What a write may change: the stored and applied settings and the servers.
    json state(int device) {
        json dump = controls.dump_device(device);
        return {dump["settings"], dump["applied"], dump["nameservers"]};
    }
    json checkpoints() { return controls.dump_device(2)["checkpoints"]; }

    static inline std::string why_skipped;
    static inline nm_standin standin;
    nm_adapter_config config{nm_config_options{std::chrono::milliseconds(500), 42}};
    standin_controls controls;
};

TEST_F(nm_backend, lists_the_ip_enabled_devices_by_their_own_numbers) {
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
}

// Binds `source` over a path under one interface's sysfs folder, inside the
// mount namespace the fixture made; undone when the object goes.
class sysfs_cover {
public:
    sysfs_cover(const std::string& source, const std::string& interface, const char* path)
        : target("/sys/class/net/" + interface + "/" + path) {
        bound = mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    sysfs_cover(const sysfs_cover&) = delete;
    sysfs_cover& operator=(const sysfs_cover&) = delete;
    ~sysfs_cover() {
        if (bound) {
            umount2(target.c_str(), MNT_DETACH);
        }
    }
    bool bound = false;

private:
    std::string target;
};

TEST_F(nm_backend, counters_come_with_the_listing_and_a_bad_one_leaves_it_whole) {
    const auto ifindex = [](const char* name) { return if_nametoindex(name); };
    {
        SCOPED_TRACE("the kernel's counters of its own interface, in each adapter's record");
        const char* interfaces[] = {"vt-dhcp", "vt-static2", "vt-static1", "vt-nodns"};
        const auto sysfs = [](const std::string& interface, const char* counter) {
            std::uint64_t value = 0;
            std::ifstream("/sys/class/net/" + interface + "/statistics/" + counter) >> value;
            return value;
        };
        std::vector<std::uint64_t> before;
        for (const char* interface : interfaces) {
            before.push_back(sysfs(interface, "rx_bytes"));
            before.push_back(sysfs(interface, "tx_bytes"));
        }
        std::vector<adapter_info> out;
        ASSERT_TRUE(config.list_adapters(out).ok());
        ASSERT_EQ(out.size(), std::size(interfaces));
        for (std::size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(interfaces[i]);
            EXPECT_EQ(out[i].interface_index, ifindex(interfaces[i]));
            EXPECT_EQ(out[i].counters, counters_fault::none) << out[i].counters_detail;
            // Counters only grow: the listing's lie between a read before and one after.
            EXPECT_GE(out[i].received_octets, before[2 * i]);
            EXPECT_LE(out[i].received_octets, sysfs(interfaces[i], "rx_bytes"));
            EXPECT_GE(out[i].sent_octets, before[2 * i + 1]);
            EXPECT_LE(out[i].sent_octets, sysfs(interfaces[i], "tx_bytes"));
        }
    }
    {
        SCOPED_TRACE("a count that is not one, and statistics that are not there");
        char file[] = "/tmp/vantoro-counter-XXXXXX";
        const int fd = mkstemp(file);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "12x\n", 4), 4);
        close(fd);
        char folder[] = "/tmp/vantoro-statistics-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const sysfs_cover count(file, "vt-static2", "statistics/rx_bytes");
        const sysfs_cover statistics(folder, "vt-nodns", "statistics");
        unlink(file);
        rmdir(folder);
        ASSERT_TRUE(count.bound && statistics.bound);
        std::vector<adapter_info> out;
        ASSERT_TRUE(config.list_adapters(out).ok());
        ASSERT_EQ(out.size(), 4u);
        const struct {
            const char* interface;
            counters_fault fault;
            std::string detail;
        } expected[] = {
            {"vt-dhcp", counters_fault::none, ""},
            {"vt-static2", counters_fault::malformed,
             "statistics/rx_bytes of vt-static2 is not a decimal count ('12x')"},
            {"vt-static1", counters_fault::none, ""},
            {"vt-nodns", counters_fault::unreadable,
             "statistics/rx_bytes of vt-nodns: No such file or directory"},
        };
        for (std::size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(expected[i].interface);
            EXPECT_EQ(out[i].interface_index, ifindex(expected[i].interface));
            EXPECT_EQ(out[i].counters, expected[i].fault);
            EXPECT_EQ(out[i].counters_detail, expected[i].detail);
            if (expected[i].fault != counters_fault::none) {
                EXPECT_EQ(out[i].received_octets, 0u);
                EXPECT_EQ(out[i].sent_octets, 0u);
            }
        }
        // The switchable list tells the first fault and ranks nothing.
        recording_log log;
        log.show_details(true);
        std::vector<adapter_info> ranked;
        EXPECT_EQ(list_switchable_adapters(config, ranked, log), result_code::adapter_stats_failed);
        EXPECT_TRUE(ranked.empty());
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "读取网卡流量统计失败-->[内核的网卡流量计数无法解析]",
                                   "    详情: statistics/rx_bytes of vt-static2 is not a decimal "
                                   "count ('12x')"}));
    }
}

TEST_F(nm_backend, a_write_stores_the_pair_keeps_the_own_setting_and_applies_under_a_checkpoint) {
    const struct {
        int device;
        const char* kept;
    } cases[] = {
        {3, "ignore-auto-dns=false;dns=198.51.100.53,198.51.100.54;ipv6.ignore-auto-dns=false;"
            "ipv6.dns=;dns-over-tls=-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const json before = controls.dump_device(c.device);
        const json counts = before["checkpoints"];
        std::vector<std::string> checked;
        recording_log log;
        ASSERT_EQ(set_adapter_dns(
                      config, static_cast<std::uint32_t>(c.device), {"223.5.5.5", "119.29.29.29"},
                      [&](const std::string& server) {
                          checked.push_back(server);
                          return true;
                      },
                      log),
                  result_code::success);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(checked, std::vector<std::string>{"223.5.5.5"});

        const json after = controls.dump_device(c.device);
        json expected = before["settings"];
        expected["ipv4"]["dns"] = {s_addr_of("223.5.5.5"), s_addr_of("119.29.29.29")};
        expected["ipv4"]["ignore-auto-dns"] = true;
        expected["ipv4"].erase("dns-data");
        // No IPv6 servers to write on this link, and no router's either.
        expected["ipv6"]["ignore-auto-dns"] = true;
        expected["user"]["data"] = {{"vantoro.original-dns", c.kept}};
        EXPECT_EQ(after["settings"], expected); // nothing else changed
        EXPECT_EQ(after["signatures"]["ipv4.dns"], "au");
        EXPECT_EQ(after["signatures"]["user.data"], "a{ss}");
        EXPECT_EQ(after["update2_flags"], json::array({1})); // to disk
        EXPECT_EQ(after["reapply_count"], before["reapply_count"].get<int>() + 1);
        EXPECT_EQ(after["nameservers"], json::array({"223.5.5.5", "119.29.29.29"}));
        EXPECT_EQ(after["checkpoints"]["created"], counts["created"].get<int>() + 1);
        EXPECT_EQ(after["checkpoints"]["destroyed"], counts["destroyed"].get<int>() + 1);
        // Created to outlast a password prompt (the half-second write time-out,
        // rounded up) and the check; while the check runs, the short hold.
        EXPECT_EQ(after["checkpoints"]["timeouts"].back(), 43);
        EXPECT_EQ(after["checkpoints"]["adjusted"].back(), 42);
        EXPECT_EQ(after["checkpoints"]["live"], 0);
    }
}

TEST_F(nm_backend, restore_after_two_changes_brings_back_the_own_setting) {
    // The first server of the setting put back is what is checked; for a DHCP
    // link that is the server the device learnt again, and a setting without
    // servers leaves nothing to check.
    const struct {
        int device;
        std::vector<std::string> checked;
    } cases[] = {
        {4, {"203.0.113.53"}},
        {2, {"192.0.2.53"}},
        {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const int device = c.device;
        const std::uint32_t key = static_cast<std::uint32_t>(device);
        const json before = controls.dump_device(device);
        recording_log log;
        ASSERT_EQ(set_adapter_dns(config, key, {"192.0.2.10", "192.0.2.11"}, answers, log),
                  result_code::success);
        ASSERT_EQ(set_adapter_dns(config, key, {"192.0.2.20", "192.0.2.21"}, answers, log),
                  result_code::success);
        std::vector<std::string> checked;
        ASSERT_EQ(restore_adapter_dns(
                      config, key,
                      [&](const std::string& server) {
                          checked.push_back(server);
                          return true;
                      },
                      log),
                  result_code::success);
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.texts());
        EXPECT_EQ(state(device),
                  (json{before["settings"], before["applied"], before["nameservers"]}));
        EXPECT_EQ(checked, c.checked);
        EXPECT_FALSE(controls.dump_device(device)["settings"].contains("user"));
    }
}

TEST_F(nm_backend, restore_leaves_an_adapter_never_changed_alone) {
    const json before = controls.dump_device(5);
    recording_log log;
    EXPECT_EQ(restore_adapter_dns(config, 5, answers, log), result_code::success);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"网卡[5]的DNS从未被修改过，无需还原"});
    EXPECT_EQ(controls.dump_device(5), before);
}

TEST_F(nm_backend, anything_but_address_literals_of_their_family_never_reaches_the_manager) {
    using namespace std::string_literals;
    const dns_assignment cases[] = {
        {"dns.example.com", "192.0.2.2"},
        {"192.0.2.1\n", "192.0.2.2"},
        {"192.0.2.1", " 192.0.2.2"},
        {"192.0.2.1", "192.0.2.2\0.9"s},
        {"192.0.2", "192.0.2.2"},
        {"192.0.2.256", "192.0.2.2"},
        {"192.0.2.1", "::1"},
        {"192.0.2.1", "192.0.2.2", "dns6.example.com", ""},
        {"192.0.2.1", "192.0.2.2", "2001:db8::1", "192.0.2.3"},
        {"192.0.2.1", "192.0.2.2", "2001:db8::1", "2001:db8::1%eth0"},
        {"192.0.2.1", "192.0.2.2", "2001:db8::1\0"s, ""},
        // A TLS name beside IPv6 servers it would have no certificate for.
        {"192.0.2.1", "192.0.2.2", "2001:db8::1", "", "dot.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary + " / " + c.secondary + " / " + c.ipv6_primary + " / " +
                     c.ipv6_secondary + " / " + c.tls_name);
        recording_log log;
        EXPECT_EQ(config.write_dns(4, c, answers).fault, adapter_fault::address_invalid);
        if (!c.tls_name.empty()) {
            continue; // the operation would first ask for the mode and a certificate
        }
        EXPECT_EQ(set_adapter_dns(config, 4, c, answers, log),
                  result_code::switch_adapter_dns_failed);
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0], "写入网卡[4]的DNS失败-->[地址无效（不是对应协议的IP地址）]");
        ASSERT_EQ(log.events().size(), 1u);
        EXPECT_TRUE(log.events()[0].detail().starts_with("address check: '"))
            << log.events()[0].detail();
    }
    EXPECT_EQ(config.bus_calls(), 0u);
}

TEST_F(nm_backend, unknown_and_unconnected_adapters_are_named_as_such) {
    const struct {
        std::uint32_t key;
        const char* start;
    } cases[] = {
        {99, "写入网卡[99]的DNS失败-->[没有这个网卡（设备已不存在）]"},
        {6, "写入网卡[6]的DNS失败-->[网卡没有活动的连接]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        recording_log log;
        EXPECT_EQ(set_adapter_dns(config, c.key, {"192.0.2.1", "192.0.2.2"}, answers, log),
                  result_code::switch_adapter_dns_failed);
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0], c.start);
        ASSERT_EQ(log.events().size(), 1u);
        EXPECT_TRUE(log.events()[0].detail().starts_with("ActiveConnection: "))
            << log.events()[0].detail();
    }
}

// The writer holds to the rule the list reader and the DoT check hold to,
// and says so in its own words.
TEST_F(nm_backend, a_tls_name_the_rule_refuses_never_reaches_the_manager) {
    using namespace std::string_literals;
    for (const std::string& name :
         {"dot example"s, "dot.example,x"s, "*.good.test"s, "odd_name.good.test"s,
          "dot.example\0.x"s, "dot\x1b.example"s, "192.0.2.53"s, "dot.example."s}) {
        SCOPED_TRACE(testing::PrintToString(name));
        const adapter_outcome outcome =
            config.write_dns(4, {"192.0.2.1", "192.0.2.2", "", "", name}, answers);
        EXPECT_EQ(outcome.fault, adapter_fault::tls_name_invalid);
        EXPECT_EQ(outcome.step, "TLS name check");
        EXPECT_TRUE(outcome.detail.starts_with("'" + name + "': ")) << outcome.detail;
    }
    EXPECT_EQ(config.bus_calls(), 0u);
}

// Every failed write leaves the profile, the applied settings and the live
// servers as they were, whichever way it had to be undone.
TEST_F(nm_backend, a_failed_write_is_undone_whatever_else_is_refused) {
    const struct {
        const char* name;
        bool refuse_checkpoint;
        bool refuse_rollback;
        bool refuse_reapply;
        bool refuse_writes;
        const dns_check* check;
        std::vector<std::string> starts; // of the log lines, in order
    } cases[] = {
        {"server silent",
         false,
         false,
         false,
         false,
         &silent,
         {"DNS[192.0.2.1]切换后检测失败-->[新的DNS服务器无应答]",
          "    详情: the server did not answer", "网卡[3]已恢复原有DNS设置"}},
        {"server silent, no checkpoint",
         true,
         false,
         false,
         false,
         &silent,
         {"NetworkManager拒绝为网卡[3]创建检查点", "DNS[192.0.2.1]切换后检测失败",
          "    详情: ", "网卡[3]已恢复原有DNS设置"}},
        {"server silent, rollback refused",
         false,
         true,
         false,
         false,
         &silent,
         {"DNS[192.0.2.1]切换后检测失败", "    详情: ", "网卡[3]已恢复原有DNS设置"}},
        {"stored but Reapply refused",
         false,
         false,
         true,
         false,
         &answers,
         {"写入网卡[3]的DNS失败-->[拒绝访问（polkit未授权此操作）]",
          "    详情: Reapply: ", "网卡[3]已恢复原有DNS设置"}},
        {"stored but Reapply refused, no checkpoint",
         true,
         false,
         true,
         false,
         &answers,
         {"NetworkManager拒绝为网卡[3]创建检查点",
          "写入网卡[3]的DNS失败-->[拒绝访问（polkit未授权此操作）]",
          "    详情: Reapply: ", "网卡[3]已恢复原有DNS设置"}},
        {"store refused",
         false,
         false,
         false,
         true,
         &answers,
         {"写入网卡[3]的DNS失败-->[拒绝访问（polkit未授权此操作）]", "    详情: Update2: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json before = state(3);
        ASSERT_TRUE(controls.set("SetRefuseCheckpoint", c.refuse_checkpoint));
        ASSERT_TRUE(controls.set("SetRefuseRollback", c.refuse_rollback));
        ASSERT_TRUE(controls.set("SetRefuseReapply", c.refuse_reapply));
        ASSERT_TRUE(controls.refuse_writes(c.refuse_writes));
        recording_log log;
        log.show_details(true);
        EXPECT_EQ(set_adapter_dns(config, 3, {"192.0.2.1", "192.0.2.2"}, *c.check, log),
                  result_code::switch_adapter_dns_failed);
        const auto texts = log.texts();
        ASSERT_EQ(texts.size(), c.starts.size()) << ::testing::PrintToString(texts);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(texts[i].starts_with(c.starts[i])) << texts[i];
        }
        for (const char* control :
             {"SetRefuseCheckpoint", "SetRefuseRollback", "SetRefuseReapply"}) {
            ASSERT_TRUE(controls.set(control, false));
        }
        ASSERT_TRUE(controls.refuse_writes(false));
        EXPECT_EQ(state(3), before);
        EXPECT_EQ(checkpoints()["live"], 0);
    }
}

// The undo waits for the old state to be live; for a setting without servers
// that is an empty list, which must not keep it waiting until the time-out.
TEST_F(nm_backend, a_failed_write_to_an_adapter_without_servers_is_undone_without_waiting) {
    const json before = state(5);
    recording_log log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(set_adapter_dns(config, 5, {"192.0.2.1", "192.0.2.2"}, silent, log),
              result_code::switch_adapter_dns_failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(log.texts().back(), "网卡[5]已恢复原有DNS设置");
    EXPECT_EQ(state(5), before);
}

TEST_F(nm_backend, a_device_gone_during_the_check_gets_its_profile_back) {
    const json before = controls.dump_device(5);
    recording_log log;
    EXPECT_EQ(set_adapter_dns(
                  config, 5, {"192.0.2.1", "192.0.2.2"},
                  [&](const std::string&) {
                      return controls.remove_device("/org/freedesktop/NetworkManager/Devices/5");
                  },
                  log),
              result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "DNS[192.0.2.1]切换后检测失败-->[没有这个网卡（设备已不存在）]，"
                        "回滚网卡[5]的DNS设置...");
    EXPECT_EQ(log.events()[0].detail(), "the device is gone");
    EXPECT_EQ(texts[1], "网卡[5]已恢复原有DNS设置");
    const json after = controls.dump_device(5);
    EXPECT_TRUE(after["gone"]);
    EXPECT_EQ(after["settings"], before["settings"]);
}

TEST_F(nm_backend, an_older_manager_without_update2_gets_update) {
    const json before = controls.dump_device(4);
    ASSERT_TRUE(controls.update2_missing(true));
    recording_log log;
    const result_code code = set_adapter_dns(config, 4, {"192.0.2.7", "192.0.2.8"}, answers, log);
    ASSERT_TRUE(controls.update2_missing(false));
    ASSERT_EQ(code, result_code::success) << ::testing::PrintToString(log.texts());
    const json after = controls.dump_device(4);
    EXPECT_EQ(after["update_count"], before["update_count"].get<int>() + 1);
    EXPECT_EQ(after["update2_count"], before["update2_count"]);
    EXPECT_EQ(after["reapply_count"], before["reapply_count"].get<int>() + 1);
    EXPECT_EQ(after["nameservers"], json::array({"192.0.2.7", "192.0.2.8"}));
}

TEST_F(nm_backend, a_write_without_an_answer_in_time_is_named_and_leaves_the_profile) {
    const json before = state(4);
    // Longer than the configuration's write time-out of half a second.
    ASSERT_TRUE(controls.write_delay(1.5));
    recording_log log;
    const result_code code = set_adapter_dns(config, 4, {"192.0.2.1", "192.0.2.2"}, answers, log);
    ASSERT_TRUE(controls.write_delay(0));
    EXPECT_EQ(code, result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "写入网卡[4]的DNS失败-->[NetworkManager未及时应答]");
    EXPECT_TRUE(log.events()[0].detail().starts_with("Update2: ")) << log.events()[0].detail();
    // The stand-in stores the write once it wakes; the undo takes it back.
    EXPECT_EQ(texts[1], "网卡[4]已恢复原有DNS设置");
    EXPECT_EQ(state(4), before);
    EXPECT_EQ(checkpoints()["live"], 0);
}

// A checkpoint request that got no answer in time may still be carried out,
// with the snapshot from before the write: nothing may be written then, or
// that late checkpoint would undo it when its timer runs out.
TEST_F(nm_backend, a_checkpoint_request_without_an_answer_writes_nothing) {
    const json before = state(4);
    const json before_counts = controls.dump_device(4);
    // Longer than the configuration's time-out of half a second.
    ASSERT_TRUE(controls.checkpoint_delay(1.5));
    recording_log log;
    const result_code code = set_adapter_dns(config, 4, {"192.0.2.1", "192.0.2.2"}, answers, log);
    ASSERT_TRUE(controls.checkpoint_delay(0));
    EXPECT_EQ(code, result_code::switch_adapter_dns_failed);
    EXPECT_EQ(state(4), before);
    EXPECT_EQ(controls.dump_device(4)["update_count"], before_counts["update_count"]);
    // The late checkpoint is there now, as the real daemon would leave it.
    const json paths = checkpoints()["paths"];
    EXPECT_EQ(paths.size(), 1u);
    for (const auto& path : paths) {
        EXPECT_TRUE(controls.destroy_checkpoint(path.get<std::string>()));
    }
}

// A checkpoint left on the device by a writer that ended mid-write must not
// undo the next write when its timer runs out: one with a timer is rolled
// back before the write, one without a timer (it never fires) is overlapped.
TEST_F(nm_backend, a_checkpoint_left_on_the_device_never_undoes_the_next_write) {
    const struct {
        std::uint32_t timer_s;
        int rolled_back;
        int left_live;
    } cases[] = {
        {3, 1, 0},
        {0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer_s);
        const std::string left = controls.leave_checkpoint(3, c.timer_s);
        ASSERT_FALSE(left.empty());
        const json counts = checkpoints();
        recording_log log;
        ASSERT_EQ(set_adapter_dns(config, 3, {"192.0.2.31", "192.0.2.32"}, answers, log),
                  result_code::success);
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.texts());
        // Longer than the left checkpoint's timer.
        std::this_thread::sleep_for(std::chrono::seconds(c.timer_s + 1));
        const json after = controls.dump_device(3);
        EXPECT_EQ(after["nameservers"], json::array({"192.0.2.31", "192.0.2.32"}));
        EXPECT_EQ(after["checkpoints"]["expired"], counts["expired"]);
        EXPECT_EQ(after["checkpoints"]["rolled_back"],
                  counts["rolled_back"].get<int>() + c.rolled_back);
        EXPECT_EQ(after["checkpoints"]["live"], c.left_live);
        if (c.left_live > 0) {
            EXPECT_TRUE(controls.destroy_checkpoint(left));
        }
    }
}

// A check that outlasts the checkpoint's timer (the machine stalled, or slept)
// finds the write undone by the manager: never reported as kept.
TEST_F(nm_backend, a_check_that_outlasts_the_timer_is_not_reported_as_kept) {
    nm_adapter_config short_hold{nm_config_options{std::chrono::milliseconds(500), 1}};
    const json before = state(3);
    recording_log log;
    EXPECT_EQ(set_adapter_dns(
                  short_hold, 3, {"192.0.2.51", "192.0.2.52"},
                  [](const std::string&) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                      return true;
                  },
                  log),
              result_code::switch_adapter_dns_failed);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"写入网卡[3]的DNS失败-->[NetworkManager报告失败]"});
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].detail(),
              "CheckpointDestroy: the checkpoint was gone before the write was kept (its timer ran "
              "out, or another tool ended it)");
    EXPECT_EQ(state(3), before);
    EXPECT_EQ(checkpoints()["live"], 0);
}

// A left checkpoint that cannot be rolled back would undo the write when its
// timer runs out: nothing is written, and the failure says why.
TEST_F(nm_backend, a_left_checkpoint_that_cannot_be_released_stops_the_write) {
    const json before = state(3);
    const std::string left = controls.leave_checkpoint(3, 30);
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(controls.set("SetRefuseRollback", true));
    recording_log log;
    const auto code = set_adapter_dns(config, 3, {"192.0.2.41", "192.0.2.42"}, answers, log);
    ASSERT_TRUE(controls.set("SetRefuseRollback", false));
    EXPECT_EQ(code, result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "写入网卡[3]的DNS失败-->[NetworkManager报告失败]");
    EXPECT_TRUE(
        log.events()[0].detail().starts_with("CheckpointCreate: CheckpointRollback " + left +
                                             ": org.freedesktop.NetworkManager.PermissionDenied"))
        << log.events()[0].detail();
    EXPECT_EQ(state(3), before);
    EXPECT_TRUE(controls.destroy_checkpoint(left));
    EXPECT_EQ(checkpoints()["live"], 0);
}

// The user's own setting goes back even while its servers cannot be reached
// (a VPN's or a home resolver seen from elsewhere); the log says which one.
TEST_F(nm_backend, a_restore_puts_the_own_setting_back_even_when_its_server_is_silent) {
    const struct {
        int device;
        const char* server; // the own setting's first server
        const char* warning;
    } cases[] = {
        {4, "203.0.113.53", "网卡[4]原有DNS服务器[203.0.113.53]当前无应答，仍已恢复"},
        {2, "192.0.2.53", "网卡[2]原有DNS服务器[192.0.2.53]当前无应答，仍已恢复"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const auto key = static_cast<std::uint32_t>(c.device);
        recording_log log;
        ASSERT_EQ(set_adapter_dns(config, key, {"192.0.2.10", "192.0.2.11"}, answers, log),
                  result_code::success);
        ASSERT_EQ(restore_adapter_dns(config, key, silent, log), result_code::success);
        EXPECT_EQ(log.lines(),
                  (std::vector<recording_log::line>{{c.warning, log_colour::warning}}));
        const json after = controls.dump_device(c.device);
        EXPECT_EQ(after["nameservers"], json::array({c.server}));
        EXPECT_FALSE(after["settings"].contains("user"));
        EXPECT_EQ(after["checkpoints"]["live"], 0);
    }
}

// NetworkManager 1.42 at times loses a DHCP link's lease on a Reapply: the
// restore activates the connection again, under its checkpoint, instead of
// rolling back to Vantoro's pair. The wait before that outlasts the short
// checkpoint timer, which must be pushed on meanwhile.
TEST_F(nm_backend, a_dhcp_link_that_loses_its_lease_gets_it_back_on_restore) {
    nm_adapter_config slow_lease{nm_config_options{
        std::chrono::milliseconds(500), 3, std::chrono::seconds(10), std::chrono::seconds(4)}};
    const json before = state(2);
    const json counts = checkpoints();
    const int activations = controls.dump_device(2)["activation_count"];
    ASSERT_TRUE(controls.set("SetLoseLeaseOnReapply", true));
    recording_log log;
    const auto switched =
        set_adapter_dns(slow_lease, 2, {"192.0.2.10", "192.0.2.11"}, answers, log);
    const json switched_state = controls.dump_device(2);
    std::vector<std::string> checked;
    const auto restored = restore_adapter_dns(
        slow_lease, 2,
        [&](const std::string& server) {
            checked.push_back(server);
            return true;
        },
        log);
    ASSERT_TRUE(controls.set("SetLoseLeaseOnReapply", false));
    EXPECT_EQ(switched, result_code::success);
    // Static servers that show at once need no fresh activation.
    EXPECT_EQ(switched_state["activation_count"], activations);
    EXPECT_EQ(restored, result_code::success);
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(checked, std::vector<std::string>{"192.0.2.53"});
    const json after = controls.dump_device(2);
    EXPECT_EQ(after["activation_count"], activations + 1);
    EXPECT_EQ(state(2), before);
    EXPECT_EQ(after["checkpoints"]["expired"], counts["expired"]);
    EXPECT_EQ(after["checkpoints"]["live"], 0);
}

// A switch must leave only its own servers in force: a device that keeps
// the router's beside them (behind them, where the first server alone would
// look right) fails the check and is rolled back.
TEST_F(nm_backend, a_router_server_still_in_force_beside_the_written_ones_is_rolled_back) {
    nm_config_options quick;
    quick.write_timeout = std::chrono::milliseconds(500);
    quick.check_hold_s = 3;
    quick.live_timeout = std::chrono::seconds(1);
    quick.reactivate_after = std::chrono::milliseconds(500);
    nm_adapter_config stubborn{quick};
    const json before = state(2);
    ASSERT_TRUE(controls.set("SetKeepAutomaticServers", true));
    recording_log log;
    const auto code = set_adapter_dns(stubborn, 2, {"192.0.2.10", "192.0.2.11"}, answers, log);
    ASSERT_TRUE(controls.set("SetKeepAutomaticServers", false));
    EXPECT_EQ(code, result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(
        texts.front(),
        "DNS[192.0.2.10]切换后检测失败-->[网卡没有及时用上新的DNS服务器]，回滚网卡[2]的DNS设置...");
    EXPECT_EQ(log.events().front().detail(),
              "the new servers did not become live (live: 192.0.2.10 192.0.2.11 192.0.2.53)");
    EXPECT_EQ(state(2), before);
    EXPECT_EQ(checkpoints()["live"], 0);
}

TEST(nm_backend_unit, a_bus_that_is_not_there_is_an_unreachable_manager) {
    char folder[] = "/tmp/vantoro-nobus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string address = std::string("unix:path=") + folder + "/missing";
    const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    nm_adapter_config config;
    recording_log log;
    std::vector<adapter_info> out;
    EXPECT_EQ(list_switchable_adapters(config, out, log), result_code::wmi_init_failed);
    EXPECT_EQ(set_adapter_dns(config, 2, {"192.0.2.1", "192.0.2.2"}, answers, log),
              result_code::wmi_init_failed);
    for (const auto& text : log.texts()) {
        EXPECT_NE(text.find("系统总线上连接不到NetworkManager"), std::string::npos) << text;
    }
    EXPECT_EQ(log.texts().size(), 2u);
    if (previous != nullptr) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    rmdir(folder);
}

TEST(nm_backend_unit, bus_errors_name_the_fault) {
    const struct {
        int error_number;
        const char* name;
        adapter_fault expected;
    } cases[] = {
        {-EACCES, "org.freedesktop.NetworkManager.PermissionDenied", adapter_fault::access_refused},
        {-EACCES, "org.freedesktop.DBus.Error.AccessDenied", adapter_fault::access_refused},
        {-EACCES, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
         adapter_fault::access_refused},
        {-ETIMEDOUT, "org.freedesktop.DBus.Error.NoReply", adapter_fault::no_answer},
        {-ETIMEDOUT, "", adapter_fault::no_answer},
        {-ENXIO, "org.freedesktop.DBus.Error.UnknownObject", adapter_fault::device_gone},
        {-EINVAL, "org.freedesktop.NetworkManager.Device.NotActive", adapter_fault::not_connected},
        {-EHOSTDOWN, "org.freedesktop.DBus.Error.ServiceUnknown", adapter_fault::bus_unreachable},
        {-ENOENT, "", adapter_fault::bus_unreachable},
        {-EIO, "org.freedesktop.NetworkManager.Failed", adapter_fault::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fault_from_bus_error(c.error_number, c.name), c.expected);
    }
}

// Only a device that fails to come up with the restored setting undoes the
// restore. A suite of its own: the device is gone for good afterwards.
using nm_backend_unplug = nm_backend;

TEST_F(nm_backend_unplug, a_restore_whose_device_goes_away_is_undone) {
    recording_log log;
    ASSERT_EQ(set_adapter_dns(config, 4, {"192.0.2.10", "192.0.2.11"}, answers, log),
              result_code::success);
    const json switched = controls.dump_device(4);
    EXPECT_EQ(restore_adapter_dns(
                  config, 4,
                  [&](const std::string&) {
                      return controls.remove_device("/org/freedesktop/NetworkManager/Devices/4");
                  },
                  log),
              result_code::switch_adapter_dns_failed);
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "DNS[203.0.113.53]切换后检测失败-->[没有这个网卡（设备已不存在）]，"
                        "回滚网卡[4]的DNS设置...");
    EXPECT_EQ(log.events()[0].detail(), "the device is gone");
    EXPECT_EQ(texts[1], "网卡[4]已恢复原有DNS设置");
    EXPECT_EQ(controls.dump_device(4)["settings"], switched["settings"]);
}

// Numbers above 16 bits: the key is the device's own number, and the write
// goes to that device and no other.
class nm_backend_wide : public nm_backend {
protected:
    static void SetUpTestSuite() { start(nm_standin::directory() + "/wide_numbers.json"); }
};

TEST_F(nm_backend_wide, a_device_above_65535_is_listed_and_written_as_itself) {
    const auto adapters = enumerate();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].index, 4464u);
    EXPECT_EQ(adapters[1].index, 70000u);
    const json narrow = state(4464);
    recording_log log;
    ASSERT_EQ(set_adapter_dns(config, 70000, {"192.0.2.1", "192.0.2.2"}, answers, log),
              result_code::success);
    EXPECT_EQ(controls.dump_device(70000)["nameservers"], json::array({"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(state(4464), narrow);
}

} // namespace
