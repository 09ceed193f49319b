#include "core/stop_signal.h"
#include "tessaro/probe_config.h"
#include "tessaro/probe_run.h"
#include "tessaro_test_support.h"
#include "testing/dnsmasq_server.h"
#include "testing/scripted_dns_responder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class probe_run : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new dnsmasq_server(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static std::vector<std::string> arguments(std::vector<std::string> options,
                                              std::string domain = dnsmasq_server::www_name) {
        std::vector<std::string> result = {"tessaro", "-p", std::to_string(server->port())};
        result.insert(result.end(), options.begin(), options.end());
        result.push_back(std::move(domain));
        result.push_back(server->address());
        return result;
    }

    static inline dnsmasq_server* server = nullptr;
};

TEST_F(probe_run, prints_banner_answer_lines_and_statistics_in_their_formats) {
    scripted_timing timing;
    console_capture console;
    probe_config config;
    ASSERT_EQ(run_test_probe(config, arguments({"-n", "3"}), timing), 0);
    const std::string port = std::to_string(server->port());
    const std::string line =
        R"(Receive from 127\.0\.0\.1:)" + port + R"( -> 50 bytes, waiting \d+\.\d{6} ms\.\n)";
    const std::regex expected("\nTessaro 127\\.0\\.0\\.1:" + port +
                              " with www\\.vantoro\\.test:\n" + line + line + line +
                              "\nPacket statistics for pinging 127\\.0\\.0\\.1:\n"
                              "   Send: 3\n   Receive: 3\n   Lost: 0 \\(0%\\)\n"
                              "\nTime statistics for pinging 127\\.0\\.0\\.1:\n"
                              "   Minimum time: \\d+\\.\\d{6} ms\\.\n"
                              "   Maximum time: \\d+\\.\\d{6} ms\\.\n"
                              "   Average time: \\d+\\.\\d{6} ms\\.\n");
    const auto text = console.text();
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_GT(config.min_ms, 0);
    EXPECT_LE(config.min_ms, config.total_ms / 3);
    EXPECT_GE(config.max_ms, config.total_ms / 3);
    EXPECT_EQ(timing.sleeps, (std::vector<std::uint32_t>{1000, 1000}));
}

TEST_F(probe_run, other_record_types_and_nxdomain_answers_count_too) {
    for (const char* type : {"AAAA", "MX", "TXT", "SRV", "SOA", "CAA", "PTR"}) {
        SCOPED_TRACE(type);
        scripted_timing timing;
        console_capture console;
        const std::string name = std::string(type) == "PTR"   ? "10.2.0.192.in-addr.arpa"
                                 : std::string(type) == "SRV" ? "_dns._udp.vantoro.test"
                                                              : "www.vantoro.test";
        probe_config config;
        ASSERT_EQ(run_test_probe(config, arguments({"-n", "1", "-qt", type}, name), timing), 0);
        EXPECT_EQ(config.received_count, 1u) << console.text();
    }
    scripted_timing timing;
    console_capture console;
    probe_config config;
    ASSERT_EQ(run_test_probe(config, arguments({"-n", "1"}, "missing.vantoro.test"), timing), 0);
    EXPECT_EQ(config.received_count, 1u) << console.text();
}

TEST_F(probe_run, hop_limit_and_dont_fragment_are_set_on_the_socket) {
    for (const auto& options :
         std::vector<std::vector<std::string>>{{"-n", "1", "-i", "64"},
                                               {"-n", "1", "-f"},
                                               {"-n", "1", "-i", "1", "-f", "-buf", "512"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        scripted_timing timing;
        console_capture console;
        probe_config config;
        ASSERT_EQ(run_test_probe(config, arguments(options), timing), 0) << console.text();
        EXPECT_EQ(config.received_count, 1u) << console.text();
    }
}

TEST_F(probe_run, refusals_stop_before_anything_is_sent) {
    const auto result_file =
        std::filesystem::temp_directory_path() / "vantoro-no-such-dir" / "r.txt";
    // Each row's whole console text; a row with the usage first ends with it.
    struct {
        std::vector<std::string> arguments;
        std::string message;
        bool after_usage;
    } cases[] = {
        {{"tessaro", "-n", "1", "www.vantoro.test", "0.0.0.0"}, "\nTarget is empty.\n", false},
        {{"tessaro", "-n", "1", "www.vantoro.test", "::"}, "\nTarget is empty.\n", false},
        {{"tessaro", "www.vantoro.test", "127.0.0.1?"}, "\nTarget is empty.\n", true},
        {{"tessaro", "-n", "0", "www.vantoro.test", "127.0.0.1"},
         "\nParameter [-n count] error.\n",
         false},
        {{"tessaro", "-of", result_file.string(), "www.vantoro.test", "127.0.0.1"},
         "Create output result file " + result_file.string() + " error, error code is 2.\n",
         false},
        {{"tessaro"}, "\nTarget is empty.\n", false},
        {{"tessaro", "-n", "1", "a..b.com", "127.0.0.1"}, "\nTest domain format error.\n", false},
        {{"tessaro", "-n", "1", std::string(100, 'x') + ".com", "127.0.0.1"},
         "\nTest domain format error.\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        console_capture console;
        probe_config config;
        EXPECT_EQ(run_test_probe(config, c.arguments), 1);
        const auto text = console.text();
        if (c.after_usage) {
            EXPECT_THAT(text, ::testing::EndsWith(c.message));
            EXPECT_GT(text.size(), c.message.size() + 100) << "no usage text before the refusal";
        } else {
            EXPECT_EQ(text, c.message);
        }
        EXPECT_EQ(config.sent_count, 0u);
    }
}

TEST(print_statistics, lost_line_and_time_block) {
    struct {
        std::uint32_t sent, received;
        double min, max, total;
        const char* expected;
    } cases[] = {
        {4, 3, 1.5, 2.5, 6.0,
         "\nPacket statistics for pinging [::1]:\n   Send: 4\n   Receive: 3\n   Lost: 1 (25%)\n"
         "\nTime statistics for pinging [::1]:\n   Minimum time: 1.500000 ms.\n"
         "   Maximum time: 2.500000 ms.\n   Average time: 2.000000 ms.\n"},
        {3, 0, 500, 0, 0,
         "\nPacket statistics for pinging [::1]:\n   Send: 3\n   Receive: 0\n   Lost: 3 (100%)\n"},
        {0, 0, 0, 0, 0,
         "\nPacket statistics for pinging [::1]:\n   Send: 0\n   Receive: 0\n   Lost: 0\n"},
        {1, 2, 0, 0, 0,
         "\nPacket statistics for pinging [::1]:\n   Send: 1\n   Receive: 2\n   Lost: 0 (0%)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        probe_config config;
        config.target_text = "[::1]";
        config.sent_count = c.sent;
        config.received_count = c.received;
        config.min_ms = c.min;
        config.max_ms = c.max;
        config.total_ms = c.total;
        console_capture console;
        config.console = probe_console();
        print_statistics(config);
        EXPECT_EQ(console.text(), c.expected);
    }
}

TEST_F(probe_run, result_file_gets_the_heading_and_every_line_including_printed_answers) {
    char pattern[] = "/tmp/vantoro-result-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const auto file = folder / "result.txt";

    console_capture console;
    const int result =
        probe_main(arguments({"-n", "1", "-show", "result", "-show", "hex", "-of", file.string()}));
    ASSERT_EQ(result, 0);

    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(folder);
    const std::string port = std::to_string(server->port());
    const std::regex heading(R"(^-{30} \d{4}-\d\d-\d\d \d\d:\d\d:\d\d -{30}\n)");
    EXPECT_TRUE(std::regex_search(written, heading)) << written;
    const auto after_heading = written.substr(written.find('\n') + 1);
    // The console has a blank line before the banner; the file does not.
    EXPECT_EQ("\n" + after_heading, console.text());
    EXPECT_THAT(after_heading,
                StartsWith("Tessaro 127.0.0.1:" + port + " with www.vantoro.test:\n"));
    EXPECT_THAT(after_heading, HasSubstr(" bytes, waiting "));
    // Both printed forms of the answer, exactly as on the console.
    EXPECT_THAT(after_heading, HasSubstr("\n   Length: 4\n   Data: 192.0.2.10\n"));
    EXPECT_THAT(after_heading, HasSubstr("------------------------------ Response Hex "
                                         "------------------------------\n0000  "));
    EXPECT_THAT(after_heading, HasSubstr("   Average time: "));
}

TEST_F(probe_run, a_new_run_starts_from_fresh_state) {
    {
        console_capture console;
        ASSERT_EQ(probe_main(arguments(
                      {"-n", "1", "-w", "500", "-edns", "-rawdata", std::string(64, 'a')})),
                  0);
    }
    scripted_timing timing;
    console_capture console;
    probe_config config;
    ASSERT_EQ(run_test_probe(config, arguments({"-n", "1"}), timing), 0);
    EXPECT_EQ(config.sent_count, 1u);
    EXPECT_EQ(config.received_count, 1u);
    EXPECT_FALSE(config.edns);
    EXPECT_FALSE(config.raw_data);
}

// The system's clock and pauses, telling when a pause has begun.
class pause_watch final : public probe_timing {
public:
    pause_watch() = default;
    pause_watch(const pause_watch&) = delete;
    pause_watch& operator=(const pause_watch&) = delete;

    std::int64_t now_ns() override { return system_probe_timing().now_ns(); }
    void sleep_ms(std::uint32_t milliseconds, const pause_stop& stop) override {
        pausing = true;
        system_probe_timing().sleep_ms(milliseconds, stop);
    }

    std::atomic<bool> pausing{false};
};

// A stop request ends a run in the middle of a long wait, not at its end:
// the wait for an answer (a minute's time-out) and the pause between
// requests (ten minutes) are both cut short, and the run ends with its
// statistics and the result file written and closed.
TEST(probe_stop, ends_a_long_wait_or_pause_promptly) {
    using reply = scripted_dns_responder::reply;
    struct {
        const char* name;
        bool answers;
        std::vector<std::string> options;
    } cases[] = {
        {"waiting for an answer", false, {"-w", "60000", "-n", "2"}},
        {"in the pause", true, {"-ti", "600000", "-n", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_dns_responder responder([&c](std::span<const std::uint8_t> query, std::size_t) {
            return c.answers ? std::vector<reply>{{scripted_dns_responder::answer(query)}}
                             : std::vector<reply>{};
        });
        char folder[] = "/tmp/vantoro-stop-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string result_file = std::string(folder) + "/result.txt";
        std::vector<std::string> arguments = {"tessaro", "-p", std::to_string(responder.port()),
                                              "-of", result_file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"www.vantoro.test", "127.0.0.1"});

        console_capture console;
        pause_watch timing;
        stop_signal stop;
        probe_config config;
        config.stop = &stop.as_flag();
        config.wake_descriptor = stop.descriptor();
        auto run = std::async(std::launch::async,
                              [&] { return run_test_probe(config, arguments, timing); });
        // Stop in the wait for the answer, or in the pause after it is counted.
        const bool in_place = eventually([&] {
            return responder.queries_received() > 0 && (!c.answers || timing.pausing.load());
        });
        stop.request();
        ASSERT_TRUE(in_place) << "the run never reached the wait";
        // Far less than the wait the run was in; a run that ignored the stop
        // would still be waiting.
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(run.get(), 0);
        EXPECT_TRUE(config.stopped);
        EXPECT_EQ(config.sent_count, 1u);
        EXPECT_EQ(config.output_file, nullptr);
        EXPECT_EQ(responder.queries_received(), 1u);

        std::ifstream in(result_file);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove_all(folder);
        EXPECT_THAT(written,
                    HasSubstr("   Send: 1\n   Receive: " + std::string(c.answers ? "1" : "0")));
    }
}

} // namespace
