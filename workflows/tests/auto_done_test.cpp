#include "testing/scripted_services.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The expected journals spell these two addresses out as literals, so a change here has to be made
// there too.
constexpr const char* public_dns = "223.5.5.5";
constexpr const char* public_backup_dns = "119.29.29.29";

class auto_done_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Two adapters, busiest first: only the first may ever be written.
        services.adapters = {make_adapter(7, 3, "eth-busy", false, "10.9.9.1", "10.9.9.2"),
                             make_adapter(9, 4, "eth-idle", false, "10.8.8.1", "")};
    }

    result_code run() { return workflows::auto_done(services, log, probing, result); }

    // The journal entries that are calls into the services, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> made;
        // Calls are told from log lines by their prefix: services write "> ", the log writes a
        // level letter such as "I " or "W ".
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(made),
                     [](const std::string& e) { return e.starts_with("> "); });
        return made;
    }

    bool logged(const std::string& entry) const {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    // Declared before log and services because members are built in this order and both of those
    // are handed the journal when they are constructed.
    journal entries;
    journal_log log{entries};
    scripted_services services{entries};
    // "untouched" is a marker: a failed run must leave it in place, so a test can tell that no
    // duration was stored.
    auto_done_result_data result{"untouched", {}, {}};
    workflows::probing_options probing;
};

TEST_F(auto_done_test, three_network_failures_switch_to_the_public_pair_then_go_on) {
    services.download_results = {result_code::dns_list_network_error,
                                 result_code::dns_list_network_error,
                                 result_code::dns_list_network_error};
    services.list = {{"telecom", {{"10.0.0.1", "99%"}}}};
    services.ping_times = {{"10.0.0.1", 12}};
    services.adapters.front().dhcp_enabled = true;
    services.clock = 0xFFFFF000u; // the duration must survive the 32-bit wrap

    ASSERT_EQ(run(), result_code::success);

    const journal expected = {
        "I 开始自动优化DNS...",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[1/3次]后将自动切换成公共DNS再次拉取...",
        "> sleep 1000",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[2/3次]后将自动切换成公共DNS再次拉取...",
        "> sleep 1000",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[3/3次]后将自动切换成公共DNS再次拉取...",
        "> sleep 1000",
        "I 正在切换公共DNS...",
        "I 检测可以切换的网卡...",
        "> list adapters",
        "I 切换网卡[eth-busy]到公共DNS...",
        "> set 7 [223.5.5.5] [119.29.29.29]",
        "I 切换公共DNS成功，重新请求DNS列表...",
        "> request list",
        // The servers in use race after the list's resolvers, and count
        // among the resolvers measured.
        "> list adapters",
        "I 获取到[3个]DNS，开始测速...",
        "I 正在测速 [10.0.0.1]...",
        "> ping 10.0.0.1",
        "I ping [10.0.0.1]-->[12ms]",
        "I ping [10.0.0.1] 未缓存域名-->[0ms]",
        "I 正在测速 [10.9.9.1]...",
        "> ping 10.9.9.1",
        "W ping [10.9.9.1] 超时",
        "I 正在测速 [10.9.9.2]...",
        "> ping 10.9.9.2",
        "W ping [10.9.9.2] 超时",
        "I 正在选择最优DNS...",
        "I 最优DNS为[10.0.0.1]...",
        "I 当前首选DNS[10.9.9.1]无应答、劫持或不能解析其他域名，不保留当前DNS",
        "W 未能找到最优备用DNS，将使用原始DNS代替...",
        "I 正在检测可切换的网卡...",
        "> list adapters",
        "I 检测到可切换的网卡[eth-busy]-->DNS[10.9.9.1] 备用DNS[10.9.9.2]...",
        "I 未能找到最优备用DNS，使用默认DNS[223.5.5.5]作为备用DNS...",
        "I 开始切换DNS_1[10.0.0.1] DNS_2[223.5.5.5] --> 网卡[eth-busy]...",
        "> set 7 [10.0.0.1] [223.5.5.5]",
    };
    EXPECT_EQ(entries, expected);
    // Three pauses, 12 ms measured and 1500 ms for each of the two silent
    // servers in use.
    EXPECT_EQ(result.elapsed, "6012ms");
}

// Each row: the scripted download and adapter results, the outcome, and the
// last call the workflow must have made before it stopped.
TEST_F(auto_done_test, download_and_fallback_failures_end_the_run_with_their_code) {
    using rc = result_code;
    // The two queues are used up one entry per call, and an empty queue means success;
    // write_result holds for each write of the row. The three-failure rows show the limit: three
    // requests with a pause after each, then the public pair. In the last row the fourth network
    // failure comes after that write and ends the run without another retry.
    const struct {
        const char* name;
        std::deque<rc> downloads;
        std::deque<rc> listings;
        rc write_result;
        rc expected;
        std::vector<std::string> expected_calls;
    } cases[] = {
        {"unreadable answer is not retried",
         {rc::dns_list_data_abnormal},
         {},
         rc::success,
         rc::dns_list_data_abnormal,
         {"> request list"}},
        {"refused request is not retried",
         {rc::dns_data_request_refused},
         {},
         rc::success,
         rc::dns_data_request_refused,
         {"> request list"}},
        // A bad setting, a refused certificate and a stop would only be met
        // again: none of them is retried or reached through the public pair.
        {"bad list address or CA setting is not retried",
         {rc::setting_invalid},
         {},
         rc::success,
         rc::setting_invalid,
         {"> request list"}},
        {"refused certificate is not retried",
         {rc::dns_list_certificate_refused},
         {},
         rc::success,
         rc::dns_list_certificate_refused,
         {"> request list"}},
        {"stopped download", {rc::stopped}, {}, rc::success, rc::stopped, {"> request list"}},
        {"one network failure, then the list",
         {rc::dns_list_network_error, rc::no_valid_dns_data},
         {},
         rc::success,
         rc::no_valid_dns_data,
         {"> request list", "> sleep 1000", "> request list"}},
        {"fallback adapter listing fails",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         {rc::enum_adapters_failed},
         rc::success,
         rc::enum_adapters_failed,
         {"> request list", "> sleep 1000", "> request list", "> sleep 1000", "> request list",
          "> sleep 1000", "> list adapters"}},
        {"fallback write fails",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         {},
         rc::switch_adapter_dns_failed,
         rc::switch_adapter_dns_failed,
         {"> request list", "> sleep 1000", "> request list", "> sleep 1000", "> request list",
          "> sleep 1000", "> list adapters", "> set 7 [223.5.5.5] [119.29.29.29]"}},
        {"download after the fallback fails",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error,
          rc::dns_list_network_error},
         {},
         rc::success,
         rc::dns_list_network_error,
         {"> request list", "> sleep 1000", "> request list", "> sleep 1000", "> request list",
          "> sleep 1000", "> list adapters", "> set 7 [223.5.5.5] [119.29.29.29]",
          "> request list"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The journal grows across rows, so without this the calls of earlier rows would be
        // counted in this one.
        entries.clear();
        services.download_results = row.downloads;
        services.listing_results = row.listings;
        services.write_result = row.write_result;
        services.list = {{"v", {{"10.0.0.1", ""}}}};
        result = {"untouched", {}, {}};

        EXPECT_EQ(run(), row.expected);
        EXPECT_EQ(calls(), row.expected_calls);
        // None of these rows succeeds, so the duration must not be stored, not even in the row
        // where the public pair was written.
        EXPECT_EQ(result.elapsed, "untouched");
    }
}

// Nothing could be written: the journal (calls and lines) shows no download,
// no probe and no listing after the manager's line.
TEST_F(auto_done_test, without_the_adapter_manager_the_job_ends_before_the_list_or_any_probe) {
    services.manager = result_code::wmi_init_failed;
    services.list = {{"telecom", {{"10.0.0.1", "99%"}}}};
    services.ping_times = {{"10.0.0.1", 12}};

    EXPECT_EQ(run(), result_code::wmi_init_failed);

    EXPECT_EQ(entries, (journal{"I 开始自动优化DNS...", "E 枚举网卡失败-->[scripted]"}));
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(services.settled_at.empty()) << "nothing to settle without the manager";
}

// A list service at an address literal is reached without any lookup: the
// public pair could not help, so nothing is written, and the lines say why.
TEST_F(auto_done_test, a_service_at_an_address_literal_is_not_worth_the_public_pair) {
    services.list_address = "127.0.0.1";
    services.download_results = {result_code::dns_list_network_error,
                                 result_code::dns_list_network_error,
                                 result_code::dns_list_network_error};

    EXPECT_EQ(run(), result_code::dns_list_network_error);

    const journal expected = {
        "I 开始自动优化DNS...",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[1/3次]...",
        "> sleep 1000",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[2/3次]...",
        "> sleep 1000",
        "> request list",
        "W 请求DNS列表失败-->[网络异常]，重试[3/3次]...",
        "> sleep 1000",
        "E DNS列表服务地址[127.0.0.1]连接时不经过DNS解析，切换公共DNS也无济于事："
        "未修改任何网卡的DNS",
    };
    EXPECT_EQ(entries, expected);
}

// Where the fallback wrote the public pair and the job did not replace it,
// the job's last line says so and how to take it back.
TEST_F(auto_done_test, an_adapter_left_on_the_public_pair_is_named_with_its_undo) {
    using rc = result_code;
    const std::string cli_hint = "运行[vantoro-cli restore 7]可恢复原有设置";
    const std::string window_hint = "点击[还原网卡DNS]可恢复原有设置";
    const struct {
        const char* name;
        std::deque<rc> downloads;
        std::map<std::string, std::uint32_t> pings;
        bool cli;
        rc expected;
        std::optional<std::string> last_line; // none: the pair chosen replaced it
    } cases[] = {
        {"the download after it fails too",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error,
          rc::dns_list_network_error},
         {},
         true,
         rc::dns_list_network_error,
         cli_hint},
        {"the public pair is kept as the server in use",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         {{"10.0.0.1", 12}, {public_dns, 12}},
         false,
         rc::success,
         window_hint},
        {"the chosen pair replaces it",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         {{"10.0.0.1", 12}},
         true,
         rc::success,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entries.clear();
        services.download_results = c.downloads;
        services.list = {{"v", {{"10.0.0.1", ""}}}};
        services.ping_times = c.pings;
        // What the listing shows once the fallback wrote the pair.
        services.adapters.front().dns_1 = public_dns;
        services.adapters.front().dns_2 = public_backup_dns;
        probing.restore_hint = nullptr;
        if (c.cli) {
            probing.restore_hint = [](adapter_key key) {
                return "运行[vantoro-cli restore " + std::to_string(key) + "]可恢复原有设置";
            };
        }

        EXPECT_EQ(run(), c.expected);
        ASSERT_TRUE(logged("> set 7 [223.5.5.5] [119.29.29.29]"));
        const std::string line = "W 网卡[eth-busy]现在使用公共DNS[223.5.5.5] "
                                 "[119.29.29.29]（DNS列表服务无法连接时切换），";
        if (c.last_line) {
            EXPECT_EQ(entries.back(), line + *c.last_line);
        } else {
            EXPECT_TRUE(entries.back().starts_with("> set 7 [10.0.0.1]")) << entries.back();
            EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return e.starts_with(line); }));
        }
    }
}

TEST_F(auto_done_test, fallback_without_any_adapter_gives_no_switchable_adapter) {
    services.download_results = {result_code::dns_list_network_error,
                                 result_code::dns_list_network_error,
                                 result_code::dns_list_network_error};
    // The listing itself succeeds but is empty, which has its own code, different from that of a
    // listing that fails.
    services.adapters.clear();

    EXPECT_EQ(run(), result_code::no_switchable_adapter);
    // The listing is the last entry: the run ends there with no write, no further download and no
    // message about a chosen adapter.
    EXPECT_EQ(entries.back(), "> list adapters");
    EXPECT_TRUE(logged("I 检测可以切换的网卡..."));
}

TEST_F(auto_done_test, fastest_is_primary_second_fastest_is_backup_on_the_busiest_adapter) {
    services.list = {{"north", {{"10.0.0.40", ""}, {"10.0.0.12", ""}}},
                     {"south", {{"10.0.0.25", ""}}}};
    services.ping_times = {{"10.0.0.40", 40}, {"10.0.0.12", 12}, {"10.0.0.25", 25}};

    ASSERT_EQ(run(), result_code::success);

    EXPECT_EQ(calls().back(), "> set 7 [10.0.0.12] [10.0.0.25]");
    // The list's three and the two servers in use.
    EXPECT_TRUE(logged("I 获取到[5个]DNS，开始测速..."));
    EXPECT_TRUE(logged("I ping [10.0.0.40]-->[40ms]"));
    EXPECT_TRUE(logged("I 最优DNS为[10.0.0.12]..."));
    EXPECT_TRUE(logged("I 最优备用DNS为[10.0.0.25]..."));
    EXPECT_FALSE(logged("W 未能找到最优备用DNS，将使用原始DNS代替..."));
    EXPECT_EQ(entries.back(), "> set 7 [10.0.0.12] [10.0.0.25]");
    // 77 ms measured and 1500 ms for each of the two silent servers in use.
    EXPECT_EQ(result.elapsed, "3077ms");
    // Every probe is announced right before it runs.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].starts_with("> ping ")) {
            EXPECT_EQ(entries[i - 1], "I 正在测速 [" + entries[i].substr(7) + "]...");
        }
    }
}

// A missing measured backup is filled from the public pair (automatic DNS)
// or from the adapter's own servers, first matching rule wins.
TEST_F(auto_done_test, a_missing_backup_is_chosen_by_the_fallback_rules) {
    const struct {
        const char* name;
        std::string only_resolver;
        bool dhcp;
        std::string dns_1, dns_2;
        std::string expected_rule_line; // empty: no rule applies
        std::string expected_write;
        result_code expected;
    } cases[] = {
        {"a: automatic adapter takes the public primary", "10.0.0.1", true, "10.9.9.1", "",
         "I 未能找到最优备用DNS，使用默认DNS[223.5.5.5]作为备用DNS...",
         "> set 7 [10.0.0.1] [223.5.5.5]", result_code::success},
        {"b: best is the public primary itself", public_dns, true, "", "",
         "I 未能找到最优备用DNS，使用默认备用DNS[119.29.29.29]作为备用DNS...",
         "> set 7 [223.5.5.5] [119.29.29.29]", result_code::success},
        {"c: static adapter keeps its first server", "10.0.0.3", false, "10.0.0.1", "10.0.0.2",
         "I 未能找到最优备用DNS，使用原始DNS[10.0.0.1]作为备用DNS...",
         "> set 7 [10.0.0.3] [10.0.0.1]", result_code::success},
        {"d: best is the first server, the second stays", "10.0.0.1", false, "10.0.0.1", "10.0.0.2",
         "I 未能找到最优备用DNS，继续使用原始备用DNS[10.0.0.2]作为备用DNS...",
         "> set 7 [10.0.0.1] [10.0.0.2]", result_code::success},
        {"no rule: both servers are the best", "10.0.0.1", false, "10.0.0.1", "10.0.0.1", "",
         "> set 7 [10.0.0.1] []", result_code::dns_ip_invalid},
        // A server the adapter does not have is never offered as the backup.
        {"no servers: no rule, nothing written", "10.0.0.1", false, "", "", "",
         "> set 7 [10.0.0.1] []", result_code::dns_ip_invalid},
        {"no first server: d takes the second", "10.0.0.1", false, "", "10.0.0.2",
         "I 未能找到最优备用DNS，继续使用原始备用DNS[10.0.0.2]作为备用DNS...",
         "> set 7 [10.0.0.1] [10.0.0.2]", result_code::success},
        {"no first server and the second is the best", "10.0.0.2", false, "", "10.0.0.2", "",
         "> set 7 [10.0.0.2] []", result_code::dns_ip_invalid},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        // A second, silent resolver: no measured backup, only the rules.
        services.list = {{"v", {{row.only_resolver, ""}, {"10.0.0.99", ""}}}};
        services.ping_times = {{row.only_resolver, 20}};
        // The servers in use could not be read before the race, so none of
        // them is kept and the rules decide (read again for the write, they
        // are there).
        services.listing_results = {result_code::enum_adapters_failed};
        services.adapters.front().dhcp_enabled = row.dhcp;
        services.adapters.front().dns_1 = row.dns_1;
        services.adapters.front().dns_2 = row.dns_2;

        EXPECT_EQ(run(), row.expected);
        EXPECT_TRUE(logged("W ping [10.0.0.99] 超时"));
        EXPECT_TRUE(logged("W 未能找到最优备用DNS，将使用原始DNS代替..."));
        const auto rule_lines = std::count_if(entries.begin(), entries.end(), [](const auto& e) {
            return e.starts_with("I 未能找到最优备用DNS，");
        });
        if (row.expected_rule_line.empty()) {
            EXPECT_EQ(rule_lines, 0);
        } else {
            EXPECT_EQ(rule_lines, 1);
            EXPECT_TRUE(logged(row.expected_rule_line));
        }
        EXPECT_EQ(entries.back(), row.expected_write);
    }
}

TEST_F(auto_done_test, nothing_to_choose_gives_no_switchable_dns_without_writing) {
    const struct {
        const char* name;
        listed_views list;
        const char* count_line;
    } cases[] = {
        {"every resolver silent",
         {{"a", {{"10.0.0.1", ""}}}, {"b", {{"10.0.0.2", ""}}}},
         "I 获取到[4个]DNS，开始测速..."},
        // The adapter's two servers in use are measured all the same.
        {"empty list", {}, "I 获取到[2个]DNS，开始测速..."},
        {"views without resolvers", {{"a", {}}, {"b", {}}}, "I 获取到[2个]DNS，开始测速..."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.list = row.list;
        services.ping_times.clear();

        EXPECT_EQ(run(), result_code::no_switchable_dns);
        EXPECT_TRUE(logged(row.count_line));
        EXPECT_EQ(entries.back(), "I 正在选择最优DNS...");
        // Read once for the servers in use, never for a write.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "> list adapters"), 1);
        EXPECT_EQ(result.elapsed, "untouched");
    }
}

TEST_F(auto_done_test, the_final_switch_reports_the_adapter_layers_code) {
    using rc = result_code;
    // The adapters are listed twice, before the race and again for the write. The leading success
    // in listings is spent on the first reading, so the fault meets the second, the one that
    // decides the result.
    const struct {
        const char* name;
        std::deque<rc> listings;
        bool no_adapters;
        rc write_result;
        rc expected;
        const char* last_entry;
    } cases[] = {
        {"adapter listing fails",
         {rc::success, rc::wmi_init_failed},
         false,
         rc::success,
         rc::wmi_init_failed,
         "> list adapters"},
        {"traffic table fails",
         {rc::success, rc::adapter_stats_failed},
         false,
         rc::success,
         rc::adapter_stats_failed,
         "> list adapters"},
        {"no adapter", {}, true, rc::success, rc::no_switchable_adapter, "> list adapters"},
        {"write refused",
         {},
         false,
         rc::switch_adapter_dns_failed,
         rc::switch_adapter_dns_failed,
         "> set 7 [10.0.0.1] [10.0.0.2]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.list = {{"v", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}};
        services.ping_times = {{"10.0.0.1", 5}, {"10.0.0.2", 6}};
        services.listing_results = row.listings;
        // Built anew for each row, because the row without adapters empties the list. With no
        // servers set, only the two listed resolvers race.
        services.adapters = {make_adapter(7, 3, "eth-busy", false, "", "")};
        if (row.no_adapters) {
            services.adapters.clear();
        }
        services.write_result = row.write_result;

        EXPECT_EQ(run(), row.expected);
        // The last entry shows how far the run got: a failed or empty listing must not be followed
        // by a write, while a refused write is recorded and not tried again.
        EXPECT_EQ(entries.back(), row.last_entry);
        EXPECT_TRUE(logged("I 正在检测可切换的网卡..."));
        EXPECT_EQ(result.elapsed, "untouched");
    }
}

// One operator's outage must not take both servers: the backup comes from
// another view when one answered, else from the primary's own view, and is
// never the primary's own address (a list may give it in two views).
TEST_F(auto_done_test, the_backup_comes_from_another_view_and_is_never_the_primary) {
    const struct {
        const char* name;
        listed_views list;
        std::map<std::string, std::uint32_t> times;
        const char* expected_write;
    } cases[] = {
        {"the sister address is faster, another view's is taken",
         {{"a", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}, {"b", {{"10.0.1.1", ""}}}},
         {{"10.0.0.1", 5}, {"10.0.0.2", 6}, {"10.0.1.1", 30}},
         "> set 7 [10.0.0.1] [10.0.1.1]"},
        {"no other view answers, the sister address is taken",
         {{"a", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}, {"b", {{"10.0.1.1", ""}}}},
         {{"10.0.0.1", 5}, {"10.0.0.2", 6}},
         "> set 7 [10.0.0.1] [10.0.0.2]"},
        {"the primary listed in two views is no backup of itself",
         {{"a", {{"10.0.0.1", ""}}}, {"b", {{"10.0.0.1", ""}, {"10.0.1.1", ""}}}},
         {{"10.0.0.1", 9}, {"10.0.1.1", 20}},
         "> set 7 [10.0.0.1] [10.0.1.1]"},
        {"only the primary answers, the adapter's own servers are silent: no dead server is "
         "written, the primary backs itself up",
         {{"a", {{"10.0.0.1", ""}}}, {"b", {{"10.0.0.1", ""}}}},
         {{"10.0.0.1", 9}},
         "> set 7 [10.0.0.1] [10.0.0.1]"},
        {"only the primary answers of the list: the adapter's own server answers and backs it up",
         {{"a", {{"10.0.0.1", ""}}}, {"b", {{"10.0.0.1", ""}}}},
         {{"10.0.0.1", 9}, {"10.9.9.1", 50}},
         "> set 7 [10.0.0.1] [10.9.9.1]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.list = row.list;
        services.ping_times = row.times;

        ASSERT_EQ(run(), result_code::success);
        EXPECT_EQ(entries.back(), row.expected_write);
    }
}

// The pair is chosen by the expected lookup time, cached and uncached
// together; a resolver that answers names that do not exist is never chosen,
// however fast, and a list of nothing else has nothing to choose.
TEST_F(auto_done_test, the_ranking_weighs_misses_and_never_chooses_a_redirecting_resolver) {
    const struct {
        const char* name;
        std::map<std::string, uncached_figures> uncached;
        result_code expected;
        const char* expected_write; // empty: nothing written
    } cases[] = {
        {"3 ms faster on hits, 300 ms slower on misses ranks after",
         {{"10.0.0.10", {400, 0, false}},
          {"10.0.1.13", {100, 0, false}},
          {"10.0.2.40", {500, 0, false}}},
         result_code::success,
         "> set 7 [10.0.1.13] [10.0.0.10]"},
        {"the fastest redirects: the next two make the pair",
         {{"10.0.0.10", {5, 0, true}},
          {"10.0.1.13", {100, 0, false}},
          {"10.0.2.40", {90, 0, false}}},
         result_code::success,
         "> set 7 [10.0.1.13] [10.0.2.40]"},
        {"a lost uncached lookup weighs as its time-out, it does not disqualify",
         {{"10.0.0.10", {700, 2, false}},
          {"10.0.1.13", {350, 1, false}},
          {"10.0.2.40", {200, 0, false}}},
         result_code::success,
         "> set 7 [10.0.2.40] [10.0.1.13]"},
        {"every resolver redirects",
         {{"10.0.0.10", {5, 0, true}}, {"10.0.1.13", {5, 0, true}}, {"10.0.2.40", {5, 0, true}}},
         result_code::no_switchable_dns,
         ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        result = {};
        services.adapters.front().dns_1.clear();
        services.adapters.front().dns_2.clear();
        services.list = {
            {"a", {{"10.0.0.10", ""}}}, {"b", {{"10.0.1.13", ""}}}, {"c", {{"10.0.2.40", ""}}}};
        services.ping_times = {{"10.0.0.10", 10}, {"10.0.1.13", 13}, {"10.0.2.40", 40}};
        services.uncached = row.uncached;
        services.uncached_probed.clear();

        EXPECT_EQ(run(), row.expected);
        const auto written = std::count_if(entries.begin(), entries.end(),
                                           [](const auto& e) { return e.starts_with("> set "); });
        if (*row.expected_write == '\0') {
            EXPECT_EQ(written, 0);
        } else {
            EXPECT_EQ(written, 1);
            EXPECT_EQ(entries.back(), row.expected_write);
        }
        // Every answering resolver was asked under the zone, inside its probe.
        EXPECT_EQ(services.uncached_probed.size(), 3u);
        for (const auto& [address, figures] : row.uncached) {
            const auto found = std::find_if(result.rows.begin(), result.rows.end(),
                                            [&](const dns_info& r) { return r.vip == address; });
            ASSERT_NE(found, result.rows.end()) << address;
            EXPECT_EQ(found->redirects, figures.redirects) << address;
            EXPECT_EQ(found->ranked, !figures.redirects) << address;
            if (figures.redirects) {
                EXPECT_EQ(found->chosen, dns_info::pick::none) << address;
                EXPECT_TRUE(
                    logged("W DNS[" + address + "]把不存在的域名解析为地址（劫持），不会被选用"));
            }
        }
    }
}

// The servers in use race too: one as good as the best candidate within the
// margin is kept and nothing is written; a slower, silent or lying one is
// replaced. A server in use that the list does not carry is never written.
TEST_F(auto_done_test, a_server_in_use_is_kept_within_the_margin_and_replaced_beyond_it) {
    const struct {
        const char* name;
        std::optional<std::uint32_t> in_use_ms; // cached time of 10.9.9.1, silent when none
        bool in_use_redirects;
        bool kept;
    } cases[] = {
        {"faster than the best", 12, false, true},
        {"slower, within 3 ms", 22, false, true},
        {"slower by more than the margin", 24, false, false},
        {"fastest of all but it redirects", 1, true, false},
        {"silent", std::nullopt, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        result = {"untouched", {}, {}};
        services.adapters.front().dns_2.clear();
        services.list = {{"a", {{"10.0.0.20", ""}}}, {"b", {{"10.0.1.30", ""}}}};
        services.ping_times = {{"10.0.0.20", 20}, {"10.0.1.30", 30}};
        services.uncached = {{"10.9.9.1", {0, 0, row.in_use_redirects}}};
        if (row.in_use_ms) {
            services.ping_times["10.9.9.1"] = *row.in_use_ms;
        }

        ASSERT_EQ(run(), result_code::success);
        const auto in_use = std::find_if(result.rows.begin(), result.rows.end(),
                                         [](const dns_info& r) { return r.vip == "10.9.9.1"; });
        ASSERT_NE(in_use, result.rows.end());
        EXPECT_TRUE(in_use->current);
        EXPECT_EQ(in_use->chosen, dns_info::pick::none);
        if (row.kept) {
            EXPECT_EQ(calls().back(), "> ping 10.9.9.1");
            EXPECT_TRUE(entries.back().starts_with("I 当前DNS[10.9.9.1]预期耗时["))
                << entries.back();
            EXPECT_NE(result.elapsed, "untouched");
        } else {
            EXPECT_EQ(entries.back(), "> set 7 [10.0.0.20] [10.0.1.30]");
            EXPECT_EQ(result.rows.front().vip == "10.0.0.20" ? result.rows.front().chosen
                                                             : result.rows[1].chosen,
                      dns_info::pick::primary);
        }
    }
}

// Where IPv6 resolvers can be reached, the write carries an IPv6 pair chosen
// by the same rules beside the IPv4 one; where none answered, an empty one,
// so that the router's IPv6 servers do not stay beside the written pair.
TEST_F(auto_done_test, an_ipv6_pair_goes_beside_the_ipv4_pair) {
    services.adapters.front().dns_1.clear();
    services.adapters.front().dns_2.clear();
    const struct {
        const char* name;
        std::map<std::string, std::uint32_t> times;
        const char* expected_write;
    } cases[] = {
        {"both families answer",
         {{"10.0.0.1", 9},
          {"10.0.1.1", 12},
          {"2001:db8::1", 8},
          {"2001:db8::2", 6},
          {"2001:db8:1::1", 20}},
         "> set 7 [10.0.0.1] [10.0.1.1] [2001:db8::2] [2001:db8:1::1] tls[]"},
        {"no IPv6 resolver answers",
         {{"10.0.0.1", 9}, {"10.0.1.1", 12}},
         "> set 7 [10.0.0.1] [10.0.1.1]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.ipv6 = true;
        services.list = {{"a", {{"10.0.0.1", ""}, {"2001:db8::1", ""}, {"2001:db8::2", ""}}},
                         {"b", {{"10.0.1.1", ""}, {"2001:db8:1::1", ""}}}};
        services.ping_times = row.times;

        ASSERT_EQ(run(), result_code::success);
        EXPECT_EQ(entries.back(), row.expected_write);
    }
}

// With no IPv4 resolver answering, the IPv6 pair alone is written and the
// adapter's IPv4 servers stay as they are (one line says so): a dead IPv4
// server written would cost every IPv4 lookup its timeout first.
TEST_F(auto_done_test, only_ipv6_answering_writes_the_ipv6_pair_and_leaves_ipv4_as_it_is) {
    const struct {
        const char* name;
        std::map<std::string, std::uint32_t> times;
        const char* expected_write;
    } cases[] = {
        {"two IPv6 resolvers",
         {{"2001:db8::1", 8}, {"2001:db8:1::1", 20}},
         "> set 7 [] [] [2001:db8::1] [2001:db8:1::1] tls[]"},
        {"one IPv6 resolver", {{"2001:db8:1::1", 20}}, "> set 7 [] [] [2001:db8:1::1] [] tls[]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        entries.clear();
        services.ipv6 = true;
        services.list = {{"a", {{"10.0.0.1", ""}, {"2001:db8::1", ""}}},
                         {"b", {{"10.0.1.1", ""}, {"2001:db8:1::1", ""}}}};
        services.ping_times = row.times; // the IPv4 ones and the adapter's are silent

        ASSERT_EQ(run(), result_code::success);
        EXPECT_EQ(entries.back(), row.expected_write);
        EXPECT_TRUE(logged("W 没有可用的IPv4 DNS，网卡[eth-busy]的IPv4 DNS保持不变[10.9.9.1] "
                           "[10.9.9.2]，只切换IPv6 DNS"));
        // No fallback rule is asked for an IPv4 backup.
        EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const std::string& e) {
            return e.find("未能找到最优备用DNS") != std::string::npos;
        }));
        for (const auto& r : result.rows) {
            SCOPED_TRACE(r.vip);
            EXPECT_EQ(r.chosen != dns_info::pick::none, r.ipv6 && row.times.contains(r.vip));
        }
    }
}

// One address spelt two ways is one server: it is never the backup of
// itself, and the server in use is the list's entry however the list spells
// it, raced once.
TEST_F(auto_done_test, an_address_spelt_two_ways_is_one_server) {
    services.adapters.front().dns_1.clear();
    services.adapters.front().dns_2.clear();
    services.ipv6 = true;
    services.list = {
        {"a", {{"10.0.0.1", ""}, {"2001:DB8:0::1", ""}}},
        {"b", {{"10.0.1.1", ""}, {"2001:db8:0:0:0:0:0:1", ""}, {"2001:db8:1::1", ""}}}};
    services.ping_times = {{"10.0.0.1", 9},       {"10.0.1.1", 12},
                           {"2001:DB8:0::1", 5},  {"2001:db8:0:0:0:0:0:1", 5},
                           {"2001:db8:1::1", 20}, {"2001:db8::1", 5}};

    ASSERT_EQ(run(), result_code::success);
    EXPECT_EQ(entries.back(),
              "> set 7 [10.0.0.1] [10.0.1.1] [2001:DB8:0::1] [2001:db8:1::1] tls[]");

    entries.clear();
    services.probed.clear();
    services.adapters.front().dns6_1 = "2001:db8::1"; // as NetworkManager shows it
    freshen_dns_info_result_data refreshed;
    ASSERT_EQ(workflows::freshen_dns(services, log, probing, refreshed), result_code::success);
    EXPECT_EQ(std::count(services.probed.begin(), services.probed.end(), "2001:db8::1"), 0);
    const auto in_use = std::find_if(refreshed.rows.begin(), refreshed.rows.end(),
                                     [](const dns_info& row) { return row.current; });
    ASSERT_NE(in_use, refreshed.rows.end());
    EXPECT_EQ(in_use->vip, "2001:DB8:0::1");
    EXPECT_EQ(in_use->view, "a");
    EXPECT_EQ(std::count_if(refreshed.rows.begin(), refreshed.rows.end(),
                            [](const dns_info& row) { return row.current; }),
              2)
        << "the entry of view b is the same server";
}

} // namespace
