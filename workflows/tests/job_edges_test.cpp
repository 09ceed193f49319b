// The edges of a job: a stop at any step before the write writes nothing, a
// write that has begun is let finish, a local fault ends the job before
// anything is ranked, and a public pair that is no pair of servers is refused
// before anything happens.
#include "testing/recording_log.h"
#include "testing/scripted_services.h"
#include "words/result_text.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class job_edges_test : public ::testing::Test {
protected:
    void SetUp() override {
        // No servers in use: only the list races, unless a test gives some.
        services.adapters = {make_adapter(7, 3, "eth-busy", false, "", "")};
        services.list = {{"north", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}};
        services.ping_times = {{"10.0.0.1", 9}, {"10.0.0.2", 4}};
        probing.job = &job;
    }

    result_code auto_done() {
        auto_done_result_data result;
        return workflows::auto_done(services, log, probing, result);
    }

    std::size_t writes() const {
        return static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(), [](const std::string& entry) {
                return entry.starts_with("> set ") || entry.starts_with("> restore ");
            }));
    }

    journal entries;
    journal_log log{entries};
    scripted_services services{entries};
    workflows::job_control job;
    workflows::probing_options probing;
};

TEST_F(job_edges_test, a_stop_before_the_write_ends_the_one_click_job_with_nothing_written) {
    using rc = result_code;
    const struct {
        const char* name;
        std::deque<rc> downloads;
        std::string stop_at; // the call during which the stop arrives
        std::size_t calls_of_it_before_the_stop;
    } cases[] = {
        {"during the download", {}, "> request list", 0},
        {"in the pause between failed downloads", {rc::dns_list_network_error}, "> sleep 1000", 0},
        {"in the last pause, before the public pair",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         "> sleep 1000",
         2},
        {"while the adapters of the fallback are read",
         {rc::dns_list_network_error, rc::dns_list_network_error, rc::dns_list_network_error},
         "> list adapters",
         0},
        {"during a probe", {}, "> ping 10.0.0.1", 0},
        {"while the busiest adapter is looked for", {}, "> list adapters", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        workflows::job_control fresh_job;
        probing.job = &fresh_job;
        entries.clear();
        services.download_results = row.downloads;
        std::size_t seen = 0;
        services.on_call = [&](const std::string& entry) {
            if (entry == row.stop_at && seen++ == row.calls_of_it_before_the_stop) {
                fresh_job.request_stop();
            }
        };

        EXPECT_EQ(auto_done(), result_code::stopped);
        EXPECT_EQ(writes(), 0u);
        EXPECT_FALSE(fresh_job.writing());
    }
}

TEST_F(job_edges_test, a_stop_during_the_write_lets_it_finish_and_reports_its_result) {
    bool writing_when_stopped = false;
    services.on_call = [&](const std::string& entry) {
        if (entry.starts_with("> set ")) {
            job.request_stop();
            writing_when_stopped = job.writing();
        }
    };

    EXPECT_EQ(auto_done(), result_code::success);
    EXPECT_EQ(entries.back(), "> set 7 [10.0.0.2] [10.0.0.1]");
    EXPECT_TRUE(writing_when_stopped);
    EXPECT_FALSE(job.writing());
}

// The public pair is written, then the stop ends the job: it was stopped, but
// not before writing, and the front end must be able to tell.
TEST_F(job_edges_test, a_stop_during_the_fallback_write_ends_the_job_after_it) {
    services.download_results = {result_code::dns_list_network_error,
                                 result_code::dns_list_network_error,
                                 result_code::dns_list_network_error};
    services.on_call = [&](const std::string& entry) {
        if (entry.starts_with("> set ")) {
            job.request_stop();
        }
    };

    EXPECT_EQ(auto_done(), result_code::stopped);
    EXPECT_EQ(writes(), 1u);
    EXPECT_TRUE(job.has_written());
    EXPECT_FALSE(job.writing());
}

TEST_F(job_edges_test, the_manual_switch_and_restore_write_nothing_after_a_stop) {
    job.request_stop();
    EXPECT_EQ(workflows::switch_adapter_dns(services, log, 7, "10.0.0.1", &job),
              result_code::stopped);
    EXPECT_EQ(workflows::restore_adapter_dns(services, log, 7, &job), result_code::stopped);
    EXPECT_EQ(writes(), 0u);
    EXPECT_FALSE(job.has_written());
}

TEST_F(job_edges_test, a_local_fault_ends_the_job_before_anything_is_ranked) {
    // The faulty probe is the second: the first answered, so a job that went
    // on would rank 10.0.0.1 alone and write it.
    services.list = {{"north", {{"10.0.0.1", ""}, {"10.0.0.2", ""}, {"10.0.0.3", ""}}}};
    services.local_faults = {"10.0.0.2"};
    for (const unsigned parallel : {1u, 3u}) {
        SCOPED_TRACE("parallel " + std::to_string(parallel));
        probing.parallel = parallel;
        entries.clear();

        EXPECT_EQ(auto_done(), result_code::local_resource_failed);
        EXPECT_EQ(writes(), 0u);
        // Read for the servers in use only, never for a write.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "> list adapters"), 1);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "E ping [10.0.0.2]-->[本机资源不足]"),
                  1);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "W ping [10.0.0.2] 超时"), 0);
        if (parallel == 1) {
            // No probe starts after the fault: every later one would fail alike.
            EXPECT_EQ(std::count(entries.begin(), entries.end(), "> ping 10.0.0.3"), 0);
        }

        freshen_dns_info_result_data refreshed;
        EXPECT_EQ(workflows::freshen_dns(services, log, probing, refreshed),
                  result_code::local_resource_failed);
    }
}

TEST_F(job_edges_test, a_public_pair_that_is_not_two_unicast_servers_ends_the_job_at_once) {
    const struct {
        const char* variable;
        const char* value;
        const char* line;
    } cases[] = {
        {"VANTORO_DEFAULT_BACKUP_DNS", "0.0.0.0",
         "E 公共DNS设置无效-->[VANTORO_DEFAULT_BACKUP_DNS=0.0.0.0: "
         "本网络地址(0.0.0.0/8)，不是服务器]"},
        {"VANTORO_DEFAULT_DNS", "224.0.0.251",
         "E 公共DNS设置无效-->[VANTORO_DEFAULT_DNS=224.0.0.251: 组播、保留或广播地址，不是服务器]"},
        {"VANTORO_DEFAULT_DNS", "dns.example",
         "E 公共DNS设置无效-->[VANTORO_DEFAULT_DNS=dns.example: 不是IPv4地址]"},
        {"VANTORO_DEFAULT_BACKUP_DNS", "2001:db8::53",
         "E 公共DNS设置无效-->[VANTORO_DEFAULT_BACKUP_DNS=2001:db8::53: 不是IPv4地址]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        SetUp();
        probing.default_dns = "223.5.5.5";
        probing.default_backup_dns = "119.29.29.29";
        (std::string(row.variable) == "VANTORO_DEFAULT_DNS" ? probing.default_dns
                                                            : probing.default_backup_dns) =
            row.value;
        entries.clear();
        // Three network failures would write the public pair.
        services.download_results = {result_code::dns_list_network_error,
                                     result_code::dns_list_network_error,
                                     result_code::dns_list_network_error};

        EXPECT_EQ(auto_done(), result_code::setting_invalid);
        EXPECT_EQ(entries, (journal{"I 开始自动优化DNS...", row.line}));
    }
    // Both wrong: one line that names both, in the variables' order.
    SetUp();
    probing.default_dns = "dns.example";
    probing.default_backup_dns = "0.0.0.0";
    entries.clear();
    EXPECT_EQ(auto_done(), result_code::setting_invalid);
    EXPECT_EQ(entries,
              (journal{"I 开始自动优化DNS...",
                       "E 公共DNS设置无效-->[VANTORO_DEFAULT_DNS=dns.example: 不是IPv4地址; "
                       "VANTORO_DEFAULT_BACKUP_DNS=0.0.0.0: 本网络地址(0.0.0.0/8)，不是服务器]"}));
    SetUp();
}

TEST_F(job_edges_test, a_list_over_the_cap_keeps_its_first_entries_in_document_order) {
    // Views of one entry each, as long lists come, in an order no sorting
    // or hashing of the names would give.
    dns_list long_list;
    std::vector<std::string> in_document;
    for (int i = 0; i < 501; ++i) {
        const int n = (i * 7919) % 501;
        in_document.push_back("10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250));
        long_list.push_back({"view " + std::to_string(n), in_document.back(), ""});
    }
    services.list.assign(long_list.begin(), long_list.end());
    // The server in use is not the list's to cut: it races all the same.
    services.adapters.front().dns_1 = "10.9.9.1";
    freshen_dns_info_result_data refreshed;
    EXPECT_EQ(workflows::freshen_dns(services, log, probing, refreshed), result_code::success);
    EXPECT_EQ(refreshed.rows.size(), workflows::max_measured_resolvers + 1);
    auto expected = in_document;
    expected.back() = "10.9.9.1";
    EXPECT_EQ(services.probed, expected);
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         "W DNS列表共[501个]DNS，超过上限，只测速前[500个]..."),
              1);
}

// Measured, an entry that no adapter takes could win the race and then fail
// the write; it is named once and never probed. IPv6 resolvers are measured
// only where this machine can reach them.
TEST_F(job_edges_test, entries_no_adapter_can_take_are_named_once_and_not_probed) {
    services.list = {{"north", {{"10.0.0.1", ""}, {"dns.example", ""}, {"2001:db8::53", ""}}},
                     {"south", {{"dns.example", ""}, {"0.0.0.0", ""}, {"fe80::53", ""}}}};
    services.ping_times = {{"10.0.0.1", 5}, {"2001:db8::53", 7}};
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6 reachable" : "no IPv6 route");
        entries.clear();
        services.probed.clear();
        services.ipv6 = ipv6;
        freshen_dns_info_result_data refreshed;

        EXPECT_EQ(workflows::freshen_dns(services, log, probing, refreshed), result_code::success);

        const std::vector<std::string> expected =
            ipv6 ? std::vector<std::string>{"10.0.0.1", "2001:db8::53"}
                 : std::vector<std::string>{"10.0.0.1"};
        EXPECT_EQ(services.probed, expected);
        ASSERT_EQ(refreshed.rows.size(), ipv6 ? 2u : 1u);
        EXPECT_EQ(refreshed.rows.back().ipv6, ipv6);
        for (const char* line :
             {"W DNS[dns.example]无法写入网卡-->[不是IPv4地址]，不参与测速",
              "W DNS[fe80::53]无法写入网卡-->[链路本地地址，不能写入网卡]，不参与测速",
              "W DNS[0.0.0.0]无法写入网卡-->[本网络地址(0.0.0.0/8)，不是服务器]，不参与测速"}) {
            EXPECT_EQ(std::count(entries.begin(), entries.end(), line), 1) << line;
        }
        EXPECT_EQ(std::count(entries.begin(), entries.end(),
                             "W 本机没有IPv6默认路由，[1个]IPv6 DNS不参与测速"),
                  ipv6 ? 0 : 1);
    }
}

// Where DoT is offered, a resolver with a TLS name is measured over it too,
// inside its own probe; one whose certificate is refused is said so and
// carries no figures. Nothing else changes.
TEST_F(job_edges_test, resolvers_with_a_tls_name_are_measured_over_dot_where_it_is_offered) {
    services.list = {
        {"north",
         {{"10.0.0.1", "", "dns.one.test"}, {"10.0.0.2", "", "dns.two.test"}, {"10.0.0.3", ""}}}};
    services.ping_times = {{"10.0.0.1", 9}, {"10.0.0.2", 4}, {"10.0.0.3", 6}};
    services.dot = {{"10.0.0.1", {true, {}, 30.5, 2.25, 1.5}}};
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        entries.clear();
        services.dot_probed.clear();
        services.dot_unavailable =
            offered ? std::nullopt
                    : std::optional{
                          adapter_event{adapter_event_kind::dns_mode_not_resolved, {"dnsmasq"}}};
        freshen_dns_info_result_data refreshed;

        EXPECT_EQ(workflows::freshen_dns(services, log, probing, refreshed), result_code::success);

        std::sort(services.dot_probed.begin(), services.dot_probed.end());
        const std::vector<std::string> expected =
            offered ? std::vector<std::string>{"10.0.0.1#dns.one.test", "10.0.0.2#dns.two.test"}
                    : std::vector<std::string>{};
        EXPECT_EQ(services.dot_probed, expected);
        ASSERT_EQ(refreshed.rows.size(), 3u);
        for (const auto& row : refreshed.rows) {
            SCOPED_TRACE(row.vip);
            EXPECT_EQ(row.dot_measured, offered && row.vip != "10.0.0.3");
            EXPECT_EQ(row.dot_verified, offered && row.vip == "10.0.0.1");
        }
        const auto one = std::find_if(refreshed.rows.begin(), refreshed.rows.end(),
                                      [](const dns_info& r) { return r.vip == "10.0.0.1"; });
        if (offered) {
            EXPECT_EQ(one->dot_handshake_ms, 30.5);
            EXPECT_EQ(one->dot_first_query_ms, 2.25);
            EXPECT_EQ(one->dot_later_queries_ms, 1.5);
        }
        EXPECT_EQ(std::count(entries.begin(), entries.end(),
                             "I ping [10.0.0.1] DoT-->[握手30.5ms 首次查询2.2ms 之后1.5ms]"),
                  offered ? 1 : 0);
        EXPECT_EQ(std::count(entries.begin(), entries.end(),
                             "W DNS[10.0.0.2]的DoT未通过检查-->[证书或名称校验失败]，不提供DoT"),
                  offered ? 1 : 0);
        EXPECT_EQ(
            std::count(
                entries.begin(), entries.end(),
                "I 不提供DNS over TLS：NetworkManager的DNS模式为[dnsmasq]，不是[systemd-resolved]"),
            offered ? 0 : 1);
    }
}

// The DoT step adds to a probe and never takes from it: however it ends,
// short of a stop or this machine's own fault, the resolver keeps its plain
// figures and its place, and is only not offered over TLS.
TEST_F(job_edges_test, a_failed_dot_step_leaves_the_plain_figures_standing) {
    services.dot_unavailable = std::nullopt;
    services.list = {{"north", {{"10.0.0.1", "", "dns.one.test"}, {"10.0.0.2", ""}}}};
    services.ping_times = {{"10.0.0.1", 4}, {"10.0.0.2", 9}};
    for (const auto code : {result_code::ping_dns_failed, result_code::setting_invalid}) {
        SCOPED_TRACE(words::seed_result_text(code));
        entries.clear();
        services.dot_results = {{"10.0.0.1", code}};
        freshen_dns_info_result_data refreshed;

        EXPECT_EQ(workflows::freshen_dns(services, log, probing, refreshed), result_code::success);

        ASSERT_EQ(refreshed.rows.size(), 2u);
        const auto& row = refreshed.rows.front();
        EXPECT_EQ(row.vip, "10.0.0.1");
        EXPECT_TRUE(row.answered);
        EXPECT_EQ(row.ping_text, "4ms");
        EXPECT_TRUE(row.uncached_measured);
        EXPECT_TRUE(row.dot_measured);
        EXPECT_FALSE(row.dot_verified);
        EXPECT_EQ(row.dot_refusal, (tls_refusal{probe_failure::none, {}, code}));
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "I ping [10.0.0.1]-->[4ms]"), 1);
        EXPECT_EQ(std::count(entries.begin(), entries.end(),
                             std::string("W DNS[10.0.0.1]的DoT未通过检查-->[") +
                                 words::seed_result_text(code) + "]，不提供DoT"),
                  1);
    }
}

// A refused certificate is said in the probe's words: OpenSSL's own travel
// beside the line as its detail, and the row keeps both for the front ends.
TEST_F(job_edges_test, a_dot_refusal_keeps_the_tls_library_words_out_of_its_line) {
    services.dot_unavailable = std::nullopt;
    services.list = {{"north", {{"10.0.0.1", "", "dns.one.test"}}}};
    services.ping_times = {{"10.0.0.1", 4}};
    const tls_refusal refused{probe_failure::certificate_refused, "hostname mismatch"};
    services.dot = {{"10.0.0.1", {false, refused}}};
    recording_log recorded;
    freshen_dns_info_result_data refreshed;

    EXPECT_EQ(workflows::freshen_dns(services, recorded, probing, refreshed), result_code::success);

    const auto events = recorded.events();
    const progress_event expected{
        event_level::warning,
        probe_event{probe_event_kind::dot_refused, {"10.0.0.1"}, refused.reason, refused.detail}};
    EXPECT_EQ(std::count(events.begin(), events.end(), expected), 1);
    const auto texts = recorded.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "DNS[10.0.0.1]的DoT未通过检查-->[证书或名称校验失败]，不提供DoT"),
              1);
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("hostname mismatch") != std::string::npos;
    }));
    ASSERT_EQ(refreshed.rows.size(), 1u);
    EXPECT_EQ(refreshed.rows[0].dot_refusal, refused);
}

} // namespace

namespace {

// A change an ended run left unchecked is settled before a job first reads or
// writes the adapters: otherwise its servers would be measured, shown or kept
// and then taken away by the manager.
TEST_F(job_edges_test, every_job_settles_left_changes_before_it_touches_the_adapters) {
    const auto first_adapter_call = [&] {
        const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.starts_with("> list adapters") || entry.starts_with("> set ") ||
                   entry.starts_with("> restore ");
        });
        return static_cast<std::size_t>(found - entries.begin());
    };
    const struct {
        const char* job;
        std::function<result_code()> run;
    } jobs[] = {
        {"auto", [&] { return auto_done(); }},
        {"dns",
         [&] {
             freshen_dns_info_result_data result;
             return workflows::freshen_dns(services, log, probing, result);
         }},
        {"adapters",
         [&] {
             freshen_adapter_info_result_data result;
             return workflows::freshen_adapter(services, log, result);
         }},
        {"switch", [&] { return workflows::switch_adapter_dns(services, log, 7, "10.0.0.2"); }},
        {"restore", [&] { return workflows::restore_adapter_dns(services, log, 7); }},
    };
    for (const auto& job_case : jobs) {
        SCOPED_TRACE(job_case.job);
        entries.clear();
        services.settled_at.clear();
        EXPECT_EQ(job_case.run(), result_code::success);
        ASSERT_EQ(services.settled_at.size(), 1u);
        ASSERT_LT(first_adapter_call(), entries.size()); // the job did touch them
        EXPECT_LE(services.settled_at.front(), first_adapter_call());
    }
}

} // namespace
