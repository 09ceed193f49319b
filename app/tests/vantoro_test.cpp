#include "app/vantoro.h"
#include "testing/recording_log.h"
#include "testing/scripted_services.h"
#include "words/event_words.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The window and the CLI reach the selector only through ui_notifyer; each
// slot must run its workflow on the services and log it was given.
TEST(vantoro, every_slot_runs_its_workflow_on_the_given_services_and_log) {
    journal entries;
    journal_log log(entries);
    scripted_services services(entries);
    services.list = {{"v", {{"10.0.0.1", ""}, {"10.0.0.2", ""}}}};
    services.ping_times = {{"10.0.0.1", 7}, {"10.0.0.2", 3}};
    services.adapters = {make_adapter(5, 2, "eth", false, "10.0.0.9", "")};

    settings::values one_at_a_time;
    one_at_a_time.probe_parallel = 1;
    vantoro selector(one_at_a_time, services);
    selector.attach_log(log);
    ui_notifyer* notifier = &selector;

    EXPECT_EQ(notifier->init(), result_code::success);
    EXPECT_TRUE(entries.empty());

    auto_done_result_data result;
    EXPECT_EQ(notifier->auto_done(&result), result_code::success);
    // 10 ms measured and 1500 ms for the silent server in use.
    EXPECT_EQ(result.elapsed, "1510ms");
    EXPECT_EQ(entries.front(), "I 开始自动优化DNS...");
    EXPECT_EQ(entries.back(), "> set 5 [10.0.0.2] [10.0.0.1]");

    freshen_dns_info_result_data dns;
    EXPECT_EQ(notifier->freshen_dns(&dns), result_code::success);
    ASSERT_EQ(dns.rows.size(), 3u);
    EXPECT_EQ(dns.rows.front().vip, "10.0.0.2");
    EXPECT_EQ(dns.rows.back().vip, "10.0.0.9");
    EXPECT_TRUE(dns.rows.back().current);

    freshen_adapter_info_result_data adapters;
    EXPECT_EQ(notifier->freshen_adapter(&adapters), result_code::success);
    EXPECT_EQ(adapters.rows, (std::vector<adapter_row>{{5u, "eth", "10.0.0.9", ""}}));

    EXPECT_EQ(notifier->switch_adapter_dns(5u, "10.0.0.1", false), result_code::success);
    EXPECT_EQ(entries.back(), "> set 5 [10.0.0.1] [10.0.0.9]");

    EXPECT_EQ(notifier->restore_adapter_dns(5u), result_code::success);
    EXPECT_EQ(entries.back(), "> restore 5");
}

// DoT authorities that cannot be read would make every resolver with a TLS
// name fail its check, as if all were down: each job that may use them
// refuses the setting before it sends anything, with a line naming the file.
TEST(vantoro, unreadable_dot_authorities_end_every_job_that_uses_them_before_any_call) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("vantoro-dot-ca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "key.pem") << "-----BEGIN PRIVATE KEY-----\nAAAA\n"
                                         "-----END PRIVATE KEY-----\n";
    const struct {
        std::string file;
        const char* reason;
    } files[] = {
        {"/dev/null", "不是普通文件"},
        {(folder / "missing.pem").string(), "无法打开文件"},
        {folder.string(), "不是普通文件"},
        {(folder / "key.pem").string(), "文件中没有PEM证书"},
    };
    const struct {
        const char* job;
        std::function<result_code(vantoro&)> run;
    } jobs[] = {
        {"auto",
         [](vantoro& selector) {
             auto_done_result_data result;
             return selector.auto_done(&result);
         }},
        {"dns",
         [](vantoro& selector) {
             freshen_dns_info_result_data result;
             return selector.freshen_dns(&result);
         }},
        {"switch over TLS with the window's name",
         [](vantoro& selector) {
             return selector.switch_adapter_dns(5u, "10.0.0.1", "dns.lab", false);
         }},
        {"switch over TLS with the list's name",
         [](vantoro& selector) {
             return selector.switch_adapter_dns_over_tls(5u, "10.0.0.1", false);
         }},
    };
    for (const auto& file : files) {
        for (const auto& job : jobs) {
            SCOPED_TRACE(file.file + " " + job.job);
            journal entries;
            journal_log log(entries);
            scripted_services services(entries);
            services.list = {{"v", {{"10.0.0.1", "", "dns.lab"}}}};
            services.adapters = {make_adapter(5, 2, "eth", false, "10.0.0.9", "")};
            settings::values settings;
            settings.dot_ca_file = file.file;
            vantoro selector(settings, services);
            selector.attach_log(log);

            EXPECT_EQ(job.run(selector), result_code::setting_invalid);
            const std::string line =
                "E DoT服务器CA文件无效-->[" + file.file + ": " + file.reason + "]";
            EXPECT_NE(std::find(entries.begin(), entries.end(), line), entries.end())
                << testing::PrintToString(entries);
            EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                    [](const std::string& e) { return e.starts_with("> "); }),
                      0)
                << testing::PrintToString(entries);
        }
    }
    // A job that never uses them does not care.
    journal entries;
    journal_log log(entries);
    scripted_services services(entries);
    services.adapters = {make_adapter(5, 2, "eth", false, "10.0.0.9", "")};
    settings::values settings;
    settings.dot_ca_file = "/dev/null";
    vantoro selector(settings, services);
    selector.attach_log(log);
    EXPECT_EQ(selector.switch_adapter_dns(5u, "10.0.0.1", false), result_code::success);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Restores the soft descriptor limit on the way out of a test.
class descriptor_limit {
public:
    explicit descriptor_limit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~descriptor_limit() { ::setrlimit(RLIMIT_NOFILE, &saved); }

private:
    rlimit saved{};
};

// The C library's reason for a file it cannot open stays out of the
// sentence, in the language of neither, and travels as the event's detail.
TEST(vantoro, an_unopenable_dot_authorities_file_keeps_the_c_library_words_as_detail) {
    const std::string missing = "/nonexistent/vantoro-dot-ca.pem";
    journal entries;
    scripted_services services(entries);
    settings::values settings;
    settings.dot_ca_file = missing;
    vantoro selector(settings, services);
    recording_log log;
    selector.attach_log(log);
    freshen_dns_info_result_data result;

    EXPECT_EQ(selector.freshen_dns(&result), result_code::setting_invalid);

    const auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1],
              (progress_event{event_level::error, job_event{job_event_kind::dot_trust_unreadable,
                                                            {missing},
                                                            job_failure::file_unopenable,
                                                            "No such file or directory"}}));
    EXPECT_EQ(log.texts().back(), "DoT服务器CA文件无效-->[" + missing + ": 无法打开文件]");
}

// The window hands init its own lines and the selector's note alike; the
// log shows them in the order given, the note worded by the log's words.
TEST(vantoro, init_warns_with_lines_and_events_in_the_order_given) {
    journal entries;
    scripted_services services(entries);
    vantoro selector(settings::values{}, services);
    recording_log log;
    selector.attach_log(log);
    selector.warn_at_init("VANTORO_TEST_DOMAIN refused");
    selector.warn_at_init(job_event{job_event_kind::parallel_lowered, {64u, 12u}});
    selector.warn_at_init("another line");

    EXPECT_EQ(selector.init(), result_code::success);

    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "VANTORO_TEST_DOMAIN refused",
                               "可用文件描述符不足，同时测速数由[64]降为[12]...", "another line"}));
    EXPECT_EQ(log.lines()[1].colour, log.lines()[0].colour);
}

TEST(vantoro, parallel_probes_are_held_within_the_descriptor_limit_with_a_line) {
    journal entries;
    scripted_services services(entries);
    vantoro selector(settings::values{}, services);
    std::optional<job_event> note;
    {
        descriptor_limit low(40);
        const unsigned used = selector.set_parallel(64, note);
        EXPECT_GE(used, 1u);
        EXPECT_LT(used, 40u);
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(*note, (job_event{job_event_kind::parallel_lowered, {64u, used}}));
        EXPECT_EQ(words::render(words::catalogue::seed(), *note),
                  "可用文件描述符不足，同时测速数由[64]降为[" + std::to_string(used) + "]...");
    }
    {
        descriptor_limit ample(4096);
        note.reset();
        EXPECT_EQ(selector.set_parallel(64, note), 64u);
        EXPECT_FALSE(note.has_value());
    }
}

} // namespace
