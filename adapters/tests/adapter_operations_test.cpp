// The adapter operations against the scripted configuration: which result
// code and which lines each fault gives, and that an empty address never
// reaches the configuration.
#include "adapters/adapter_dns.h"
#include "testing/fake_adapter_config.h"
#include "testing/recording_log.h"

#include <functional>
#include <gtest/gtest.h>
#include <variant>

namespace {

using line = recording_log::line;

// The step and the detail stay separate arguments because the layer joins them itself: "Reapply"
// and a detail come out as "Reapply: " followed by that detail in the event.
adapter_outcome failing(adapter_fault fault, const char* step, const char* detail) {
    return adapter_outcome::failure(fault, step, detail);
}

// Settling returns nothing to check here, so the log is the only evidence. An undone change and
// one that could not be undone are both warnings, since neither stops the program from going on to
// list the adapters.
TEST(settle_left_changes, says_what_became_of_each_left_change_and_goes_on) {
    const std::string undone =
        "网卡[70000]上有一次未完成的DNS修改（上次运行在检测中结束），已撤销，恢复为修改前的设置";
    // Each left change gives the adapter's key, whether it was undone and, if not, the raw reason.
    // The outcome is separate: it says whether the checkpoints could be read at all, and {} means
    // they could.
    const struct {
        const char* what;
        std::vector<left_change> left;
        adapter_outcome outcome;
        std::vector<line> lines;
    } cases[] = {
        {"nothing left", {}, {}, {}},
        {"one undone", {{70000, true}}, {}, {{undone, log_colour::warning}}},
        {"one the manager keeps",
         {{4, false, "CheckpointRollback: PermissionDenied"}},
         {},
         {{"网卡[4]上有一次未完成的DNS修改无法撤销-->[NetworkManager未能回滚检查点]，"
           "NetworkManager将在其检查点到期时自行撤销",
           log_colour::warning}}},
        // The listing that follows names a missing manager itself.
        {"no manager",
         {},
         failing(adapter_fault::bus_unreachable, "Checkpoints", "ServiceUnknown"),
         {}},
        {"checkpoints unreadable",
         {},
         failing(adapter_fault::failed, "Checkpoints", "Checkpoints: Failed"),
         {{"读取NetworkManager检查点失败-->[NetworkManager报告失败]", log_colour::warning}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_adapter_config config;
        config.left_changes = c.left;
        config.settle_outcome = c.outcome;
        recording_log log;
        settle_left_changes(config, log);
        // Exactly one call is expected in the failing rows as well, so a failure to read the
        // checkpoints is not tried again.
        EXPECT_EQ(config.settle_calls, 1u);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// The addresses are given as IPv4 pair, then IPv6 pair, then TLS name. The line logged names the
// pair at fault: a complete IPv4 pair with half an IPv6 one gives the DNS6 line, while a missing
// IPv4 pair without a usable IPv6 one gives the DNS line.
TEST(set_adapter_dns, an_empty_address_is_refused_before_the_configuration) {
    const struct {
        dns_assignment servers;
        const char* line;
    } cases[] = {
        {{"192.0.2.1", ""}, "DNS_1[192.0.2.1] DNS_2[]"},
        {{"", "192.0.2.2"}, "DNS_1[] DNS_2[192.0.2.2]"},
        // An IPv6 pair is optional, but not its first half alone.
        {{"192.0.2.1", "192.0.2.2", "", "2001:db8::2"}, "DNS6_1[] DNS6_2[2001:db8::2]"},
        // Without an IPv4 pair only an IPv6 one may be written, never over TLS.
        {{"", "", "", ""}, "DNS_1[] DNS_2[]"},
        {{"", "", "", "2001:db8::2"}, "DNS_1[] DNS_2[]"},
        {{"", "", "2001:db8::1", "", "dns.example"}, "DNS_1[] DNS_2[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake_adapter_config config;
        recording_log log;
        // The connectivity check is passed empty on purpose. The refusal has to come from the
        // addresses alone, before a check could matter.
        EXPECT_EQ(set_adapter_dns(config, 7, c.servers, {}, log), result_code::dns_ip_invalid);
        EXPECT_EQ(log.lines(), (std::vector<line>{{c.line, log_colour::info}}));
        // The fake records each write it is asked for, so an empty record proves the refusal came
        // before the configuration was touched, and there is nothing to roll back.
        EXPECT_TRUE(config.writes.empty());
    }
}

// A check that failed as the backend says it did.
adapter_outcome missed(check_miss miss, const char* detail) {
    // The general failure helper has no argument for the kind of miss, so it is set afterwards.
    // The kind selects the reason shown in the sentence, while the detail keeps the raw words.
    adapter_outcome outcome = failing(adapter_fault::check_failed, "check", detail);
    outcome.miss = miss;
    return outcome;
}

// Adds what became of the adapter to any outcome, a success included. An empty undo_failure
// together with undone false means that nothing is said about undoing. The checked server matches
// the first address the table test writes, so the expected lines can name it.
adapter_outcome with(adapter_outcome outcome, bool undone, std::string undo_failure,
                     bool without_checkpoint = false) {
    outcome.undone = undone;
    outcome.undo_failure = std::move(undo_failure);
    outcome.without_checkpoint = without_checkpoint;
    outcome.checked_server = "192.0.2.1";
    return outcome;
}

// The second IPv6 address may be left out but the first may not: {"", "", "2001:db8::1"} is
// written, whereas a pair holding only its second half is refused by the test above. The
// assignment must arrive with its empty fields still empty.
TEST(set_adapter_dns, an_ipv6_pair_alone_reaches_the_configuration) {
    for (const dns_assignment& servers : {dns_assignment{"", "", "2001:db8::1", "2001:db8::2"},
                                          dns_assignment{"", "", "2001:db8::1"}}) {
        fake_adapter_config config;
        recording_log log;
        EXPECT_EQ(set_adapter_dns(config, 7, servers, {}, log), result_code::success);
        EXPECT_EQ(config.writes, (std::vector<fake_adapter_config::write>{{7, servers}}));
    }
}

// The order of the lines is part of what is tested: the warning about a refused checkpoint first,
// then the failure, then whether the old settings came back. A plain success logs nothing. A
// missed check is a warning when a rollback follows, while other write failures are errors.
TEST(set_adapter_dns, each_fault_gives_its_code_and_says_what_became_of_the_adapter) {
    const std::string refused_checkpoint =
        "NetworkManager拒绝为网卡[70000]创建检查点，已保留原有设置以便失败时手动撤销";
    const struct {
        const char* name;
        adapter_outcome outcome;
        result_code result;
        std::vector<line> lines;
    } cases[] = {
        {"written", {}, result_code::success, {}},
        {"written without a checkpoint",
         with({}, false, "", true),
         result_code::success,
         {{refused_checkpoint, log_colour::warning}}},
        {"manager gone",
         failing(adapter_fault::bus_unreachable, "open bus", "cannot open the system bus"),
         result_code::wmi_init_failed,
         {{"写入网卡[70000]的DNS失败-->[系统总线上连接不到NetworkManager]", log_colour::error}}},
        {"unknown adapter",
         failing(adapter_fault::device_gone, "ActiveConnection", "UnknownObject"),
         result_code::switch_adapter_dns_failed,
         {{"写入网卡[70000]的DNS失败-->[没有这个网卡（设备已不存在）]", log_colour::error}}},
        {"stored but not applied, then undone",
         with(failing(adapter_fault::access_refused, "Reapply", "PermissionDenied"), true, ""),
         result_code::switch_adapter_dns_failed,
         {{"写入网卡[70000]的DNS失败-->[拒绝访问（polkit未授权此操作）]", log_colour::error},
          {"网卡[70000]已恢复原有DNS设置", log_colour::info}}},
        {"server silent, rolled back",
         with(missed(check_miss::server_silent, "the server did not answer"), true, ""),
         result_code::switch_adapter_dns_failed,
         {{"DNS[192.0.2.1]切换后检测失败-->[新的DNS服务器无应答]，回滚网卡[70000]的DNS设置...",
           log_colour::warning},
          {"网卡[70000]已恢复原有DNS设置", log_colour::info}}},
        {"server silent, undo refused as well",
         with(missed(check_miss::server_silent, "the server did not answer"), false,
              "CheckpointRollback: PermissionDenied; Update2: PermissionDenied", true),
         result_code::switch_adapter_dns_failed,
         {{refused_checkpoint, log_colour::warning},
          {"DNS[192.0.2.1]切换后检测失败-->[新的DNS服务器无应答]，回滚网卡[70000]的DNS设置...",
           log_colour::warning},
          {"网卡[70000]无法恢复原有DNS设置-->[NetworkManager未能回滚检查点，也未能写回原有设置]",
           log_colour::error}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        // The scripted outcome alone decides the result of a row. The check passed below returns
        // true even in the rows where the server is silent, so its answer is not what produces the
        // failure.
        config.write_outcome = c.outcome;
        recording_log log;
        const dns_assignment servers{"192.0.2.1", "192.0.2.2", "2001:db8::1", "2001:db8::2"};
        EXPECT_EQ(set_adapter_dns(
                      config, 70000, servers, [](const std::string&) { return true; }, log),
                  c.result);
        EXPECT_EQ(log.lines(), c.lines);
        // One write is expected in the failing rows too: a failure is reported, not tried again,
        // and the IPv6 pair goes in the same write as the IPv4 one.
        EXPECT_EQ(config.writes, (std::vector<fake_adapter_config::write>{{70000, servers}}));
        // Proves that the caller's check was handed on to the configuration, which the scripted
        // outcome could not show by itself.
        EXPECT_TRUE(config.check_given);
    }
}

// Having nothing to restore counts as success, so a caller may ask for a restore without knowing
// whether the adapter was ever changed. The info line is the only sign that nothing was done.
TEST(restore_adapter_dns, an_adapter_never_changed_is_left_alone_and_says_so) {
    fake_adapter_config config;
    config.restore_changed = false;
    recording_log log;
    EXPECT_EQ(restore_adapter_dns(config, 12, {}, log), result_code::success);
    EXPECT_EQ(log.lines(),
              (std::vector<line>{{"网卡[12]的DNS从未被修改过，无需还原", log_colour::info}}));
}

TEST(restore_adapter_dns, an_unknown_key_fails_clearly) {
    fake_adapter_config config;
    // The fake uses the same scripted outcome for restores as for writes, so only the wording of
    // the line tells the two operations apart.
    config.write_outcome = failing(adapter_fault::device_gone, "ActiveConnection", "UnknownObject");
    recording_log log;
    EXPECT_EQ(restore_adapter_dns(config, 99, {}, log), result_code::switch_adapter_dns_failed);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"还原网卡[99]的DNS失败-->[没有这个网卡（设备已不存在）]"});
    // The key is not looked up beforehand: the request reaches the configuration once with 99, and
    // the failure comes back from there.
    EXPECT_EQ(config.restores, std::vector<std::uint32_t>{99});
}

// The own setting stays even when its server is silent now: success, with an
// amber line naming the server ("自动获取" when none showed).
TEST(restore_adapter_dns, a_restore_kept_with_a_silent_server_says_so) {
    const struct {
        const char* checked;
        const char* warning;
    } cases[] = {
        {"10.8.0.1", "网卡[7]原有DNS服务器[10.8.0.1]当前无应答，仍已恢复"},
        {"", "网卡[7]原有DNS服务器[自动获取]当前无应答，仍已恢复"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        fake_adapter_config config;
        // Only the flag and the server are set, and the rest of the outcome stays a success. That
        // is why the result is success and the line a warning, unlike a write whose server is
        // silent, which is rolled back and fails.
        config.write_outcome.kept_silent = true;
        config.write_outcome.checked_server = c.checked;
        recording_log log;
        EXPECT_EQ(restore_adapter_dns(config, 7, {}, log), result_code::success);
        EXPECT_EQ(log.lines(), (std::vector<line>{{c.warning, log_colour::warning}}));
    }
}

TEST(restore_adapter_dns, a_rolled_back_restore_to_automatic_servers_names_them) {
    fake_adapter_config config;
    // No checked server is set here, so the sentence has to fall back to "自动获取" in place of an
    // address. Only the first line is compared, because the line about the restored settings is
    // covered by the write test.
    config.write_outcome =
        missed(check_miss::servers_not_live, "the new servers did not become live (live:)");
    config.write_outcome.undone = true;
    recording_log log;
    EXPECT_EQ(restore_adapter_dns(config, 7, {}, log), result_code::switch_adapter_dns_failed);
    EXPECT_EQ(
        log.texts().front(),
        "DNS[自动获取]切换后检测失败-->[网卡没有及时用上新的DNS服务器]，回滚网卡[7]的DNS设置...");
}

} // namespace

namespace {

// A DNS-over-TLS write is refused before anything is written where the
// manager does not hand DNS to systemd-resolved, and wherever a server fails
// the certificate check (a wrong name, an authority the system does not
// trust) or no check is there; it goes ahead only when every server passes.
TEST(set_adapter_dns, dns_over_tls_is_written_only_where_offered_and_after_the_certificate) {
    struct asked {
        std::string address;
        std::string name;
        bool operator==(const asked&) const = default;
    };
    // Accepts any server under any name, so a refusal in a row that uses it must come from the
    // name or the mode.
    const tls_certificate_check trusting = [](const std::string&, const std::string&,
                                              tls_refusal&) { return true; };
    // Refuses every server, so the line must name the first address. The words put in the reason
    // do not belong in the sentence, which gives only the general kind of failure.
    const tls_certificate_check wrong_name = [](const std::string&, const std::string&,
                                                tls_refusal& why) {
        why = {probe_failure::certificate_refused, "certificate is for other.example"};
        return false;
    };
    // Fills in the reason even for servers it accepts and refuses only 192.0.2.2. The reason may
    // therefore be used only after a false answer, and the line must name the second server, not
    // the first.
    const tls_certificate_check untrusted = [](const std::string& address, const std::string&,
                                               tls_refusal& why) {
        why = {probe_failure::certificate_refused, "unable to get local issuer certificate"};
        return address != "192.0.2.2";
    };
    const struct {
        const char* name;
        const char* mode;
        // A pointer, so that a row can say there is no check at all. A null one becomes an empty
        // check in the call, and a TLS write must then be refused, while plain DNS still goes
        // through.
        const tls_certificate_check* check;
        dns_assignment servers;
        result_code result;
        std::vector<std::string> lines;
    } cases[] = {
        {"resolved, trusted",
         "systemd-resolved",
         &trusting,
         {"192.0.2.1", "192.0.2.2", "", "", "dot.example"},
         result_code::success,
         {}},
        {"another mode",
         "default",
         &trusting,
         {"192.0.2.1", "192.0.2.2", "", "", "dot.example"},
         result_code::switch_adapter_dns_failed,
         {"不提供DNS over TLS：NetworkManager的DNS模式为[default]，不是[systemd-resolved]"}},
        {"wrong name",
         "systemd-resolved",
         &wrong_name,
         {"192.0.2.1", "192.0.2.1", "", "", "dot.example"},
         result_code::switch_adapter_dns_failed,
         {"DNS服务器[192.0.2.1#dot.example]的证书检查失败-->[证书或名称校验失败]，未写入任何设置"}},
        {"secondary untrusted",
         "systemd-resolved",
         &untrusted,
         {"192.0.2.1", "192.0.2.2", "", "", "dot.example"},
         result_code::switch_adapter_dns_failed,
         {"DNS服务器[192.0.2.2#dot.example]的证书检查失败-->[证书或名称校验失败]，未写入任何设置"}},
        {"no check",
         "systemd-resolved",
         nullptr,
         {"192.0.2.1", "192.0.2.2", "", "", "dot.example"},
         result_code::switch_adapter_dns_failed,
         {"DNS服务器[192.0.2.1#dot.example]的证书检查失败-->[没有可用的证书检查]，未写入任何设置"}},
        // A name no certificate check may be trusted with is refused for
        // what it is, before the mode or a certificate is asked about.
        {"a wildcard name",
         "systemd-resolved",
         &trusting,
         {"192.0.2.1", "192.0.2.2", "", "", "*.good.test"},
         result_code::switch_adapter_dns_failed,
         {"写入网卡[3]的DNS失败-->[TLS名称无效：含有通配符'*']"}},
        {"a name with an underscore",
         "default",
         &trusting,
         {"192.0.2.1", "192.0.2.2", "", "", "odd_name.good.test"},
         result_code::switch_adapter_dns_failed,
         {"写入网卡[3]的DNS失败-->[TLS名称无效：含有下划线]"}},
        {"an address for a name",
         "systemd-resolved",
         &trusting,
         {"192.0.2.1", "192.0.2.2", "", "", "192.0.2.1"},
         result_code::switch_adapter_dns_failed,
         {"写入网卡[3]的DNS失败-->[TLS名称无效：最后一个标签全是数字（IP地址不是TLS名称）]"}},
        // Plain DNS asks nothing of the mode or a certificate.
        {"plain", "none", nullptr, {"192.0.2.1", "192.0.2.2"}, result_code::success, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        // The rows fix the order of the tests: the name, then the mode, then the certificate. The
        // name with an underscore runs under the mode "default" and still has to be refused for
        // its name, not for the mode.
        config.mode_name = c.mode;
        recording_log log;
        EXPECT_EQ(set_adapter_dns(
                      config, 3, c.servers, [](const std::string&) { return true; }, log,
                      c.check != nullptr ? *c.check : tls_certificate_check{}),
                  c.result);
        EXPECT_EQ(log.texts(), c.lines);
        // Either the whole assignment is written once, TLS name included, or nothing is. When the
        // second server fails its check, the first one, which passed, must not have been written
        // either.
        const auto expected_writes = c.result == result_code::success
                                         ? std::vector<fake_adapter_config::write>{{3, c.servers}}
                                         : std::vector<fake_adapter_config::write>{};
        EXPECT_EQ(config.writes, expected_writes);
    }
    // The check's own words travel beside the line, as its detail.
    fake_adapter_config config;
    config.mode_name = "systemd-resolved";
    recording_log log;
    set_adapter_dns(
        config, 3, {"192.0.2.1", "192.0.2.2", "", "", "dot.example"},
        [](const std::string&) { return true; }, log, untrusted);
    // The table compares only the sentence. This event also holds the refused server with its
    // name, the kind of failure and the check's own words, so a caller can use them without
    // parsing text.
    const progress_event refused{event_level::error,
                                 probe_event{probe_event_kind::dot_write_refused,
                                             {"192.0.2.2", "dot.example"},
                                             probe_failure::certificate_refused,
                                             "unable to get local issuer certificate"}};
    EXPECT_EQ(log.events(), std::vector<progress_event>{refused});
}

// An empty result means DNS over TLS is offered; otherwise the event says why not. The mode name
// is still "dnsmasq" when the read is made to fail, so the last step also shows that the fault
// comes first and that no stale mode is named.
TEST(dns_over_tls_unavailable, names_the_mode_or_the_fault) {
    fake_adapter_config config;
    EXPECT_EQ(dns_over_tls_unavailable(config), std::nullopt);
    config.mode_name = "dnsmasq";
    EXPECT_EQ(dns_over_tls_unavailable(config),
              (adapter_event{adapter_event_kind::dns_mode_not_resolved, {"dnsmasq"}}));
    config.mode_outcome = failing(adapter_fault::bus_unreachable, "DnsManager", "ServiceUnknown");
    EXPECT_EQ(dns_over_tls_unavailable(config),
              (adapter_event{adapter_event_kind::dns_mode_unreadable,
                             {},
                             adapter_failure::bus_unreachable,
                             "DnsManager: ServiceUnknown"}));
}

} // namespace

namespace {

// What the manager, the bus or the kernel said reaches the line as a reason
// of the layer's own; their words and the step stay out of the sentence and
// are kept whole in the event's detail.
TEST(adapter_events, a_raw_failure_becomes_its_reason_and_keeps_its_words_in_the_detail) {
    // Each text holds a fragment that its row names as forbidden in the sentence. When the wording
    // here changes, the fragment has to change with it, or the search would pass without testing
    // anything.
    const std::string polkit = "org.freedesktop.NetworkManager.PermissionDenied: Not authorized "
                               "to control networking.";
    const std::string left = "the device left the activated state (30)";
    const std::string no_reply = "org.freedesktop.DBus.Error.NoReply: Did not receive a reply";
    const std::string rollback = "CheckpointRollback /org/freedesktop/NetworkManager/Checkpoint/1: "
                                 "org.freedesktop.DBus.Error.AccessDenied";
    const std::string counters = "statistics/rx_bytes of eth0 is not a decimal count ('12x')";
    const struct {
        const char* name;
        // Each row brings its own call, because the failures come in through different operations:
        // a write, a listing or the settling of left changes. All of them must end in the same
        // form of event.
        std::function<void(fake_adapter_config&, progress_log&)> run;
        adapter_event event;
        const char* raw; // what must not be in the sentence
    } cases[] = {
        {"polkit says no",
         [&](fake_adapter_config& config, progress_log& log) {
             config.write_outcome =
                 failing(adapter_fault::access_refused, "Reapply", polkit.c_str());
             set_adapter_dns(config, 70000, {"192.0.2.1", "192.0.2.2"}, {}, log);
         },
         {adapter_event_kind::write_failed,
          {70000},
          adapter_failure::access_refused,
          "Reapply: " + polkit},
         "Not authorized"},
        {"the device drops during the check",
         [&](fake_adapter_config& config, progress_log& log) {
             // For a missed check the expected detail is the raw text alone, without the "check: "
             // prefix that the pattern of the other failures ("Reapply: ", "GetDevices: ") would
             // suggest.
             config.write_outcome = missed(check_miss::device_left, left.c_str());
             config.write_outcome.checked_server = "192.0.2.1";
             set_adapter_dns(config, 70000, {"192.0.2.1", "192.0.2.2"}, {}, log);
         },
         {adapter_event_kind::check_failed,
          {"192.0.2.1", 70000},
          adapter_failure::device_left,
          left},
         "activated state"},
        {"the manager does not answer the listing",
         [&](fake_adapter_config& config, progress_log& log) {
             config.list_outcome =
                 failing(adapter_fault::no_answer, "GetDevices", no_reply.c_str());
             std::vector<adapter_info> out;
             list_switchable_adapters(config, out, log);
         },
         {adapter_event_kind::listing_failed,
          {},
          adapter_failure::no_answer,
          "GetDevices: " + no_reply},
         "NoReply"},
        {"a left change the manager keeps",
         [&](fake_adapter_config& config, progress_log& log) {
             config.left_changes = {{4, false, rollback}};
             settle_left_changes(config, log);
         },
         {adapter_event_kind::left_change_kept, {4}, adapter_failure::rollback_refused, rollback},
         "AccessDenied"},
        {"the kernel's counter is no number",
         [&](fake_adapter_config& config, progress_log& log) {
             adapter_info adapter;
             // The index does not show in the expected event, whose arguments are empty. The
             // interface is named only in the detail, as part of the counter's own message.
             adapter.index = 2;
             adapter.counters = counters_fault::malformed;
             adapter.counters_detail = counters;
             config.adapters = {adapter};
             std::vector<adapter_info> out;
             list_switchable_adapters(config, out, log);
         },
         {adapter_event_kind::counters_unreadable,
          {},
          adapter_failure::counters_malformed,
          counters},
         "rx_bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_adapter_config config;
        recording_log log;
        // Needed for the second text below: without it the raw words stay in the event only and no
        // detail line is written.
        log.show_details(true);
        c.run(config, log);
        const auto events = log.events();
        ASSERT_FALSE(events.empty());
        // The first event has to be the failure itself. If it held another kind of event, std::get
        // would throw, and GoogleTest reports that as a failure of this test.
        EXPECT_EQ(std::get<adapter_event>(events[0].what), c.event);
        const auto texts = log.texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0].find(c.raw), std::string::npos) << texts[0];
        // The detail has to follow directly after its sentence and repeat the raw words in full,
        // so nothing the manager, the bus or the kernel said is lost by keeping it out of the
        // sentence.
        EXPECT_EQ(texts[1], "    详情: " + c.event.detail);
    }
}

} // namespace
