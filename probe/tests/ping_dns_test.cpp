#include "core/stop_signal.h"
#include "probe/ping_dns.h"
#include "probe_test_support.h"
#include "testing/child_process.h"
#include "testing/dnsmasq_server.h"
#include "testing/network_namespace.h"
#include "testing/scripted_dns_responder.h"

#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using reply = scripted_dns_responder::reply;

// ping_dns always asks port 53, so every test runs in a network namespace of
// its own (ctest starts one process per test).
class ping_dns_test : public ::testing::Test {
protected:
    void SetUp() override {
        const auto failure = enter_private_network_namespace();
        if (!failure.empty()) {
            GTEST_SKIP() << failure;
        }
    }

    // One probe of the test domain with `timing`'s clock and pauses.
    result_code ping(const std::string& address, std::uint32_t& average_ms,
                     const stop_signal* stop = nullptr) {
        ping_dns_request request{address, dnsmasq_server::www_name, stop};
        request.timing = timing;
        return ping_dns(request, average_ms);
    }
    ping_dns_request request_for(const std::string& address, const std::string& domain) {
        ping_dns_request request{address, domain, nullptr};
        request.timing = timing;
        return request;
    }

    scripted_timing pauses_skipped;
    // Tests that read the clock point this at their own.
    probe_timing* timing = &pauses_skipped;
    stderr_capture console;
};

TEST_F(ping_dns_test, averages_three_answers_from_port_53_of_either_family) {
    dnsmasq_server ipv6_server({.address = "::1", .port = 53, .extra_config = {}});
    dnsmasq_server ipv4_server({.address = "127.0.0.2", .port = 53, .extra_config = {}});

    for (const char* address : {"::1", "127.0.0.2"}) {
        SCOPED_TRACE(address);
        // Clock readings around each of the three exchanges: 3, 4 and 8 ms.
        scripted_timing clock({0, 3'000'000, 0, 4'000'000, 0, 8'000'000});
        timing = &clock;
        std::uint32_t average = 12345;
        ASSERT_EQ(ping(address, average), result_code::success) << console.text();
        EXPECT_EQ(average, 5u);
        // Three A queries with a pause after the first two only.
        EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{1000, 1000}));
    }
    // Nothing reaches the console: runs on other threads would mix their lines.
    EXPECT_EQ(console.text(), "");
}

TEST_F(ping_dns_test, the_average_is_truncated_to_whole_milliseconds) {
    scripted_dns_responder responder(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.3", 53);
    // Clock readings around each of the three exchanges: 10.2, 11.7 and 12.5 ms.
    scripted_timing clock({0, 10'200'000, 0, 11'700'000, 0, 12'500'000});
    timing = &clock;
    std::uint32_t average = 0;
    ASSERT_EQ(ping("127.0.0.3", average), result_code::success) << console.text();
    EXPECT_EQ(average, 11u);
    EXPECT_EQ(responder.queries_received(), 3u);
}

// Benchmarks compare resolvers closer than a millisecond apart: the exact
// entry keeps what ping_dns cuts, and fails exactly where ping_dns fails.
TEST_F(ping_dns_test, the_exact_average_keeps_the_fraction) {
    scripted_dns_responder responder(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.3", 53);
    scripted_timing clock({0, 10'200'000, 0, 11'700'000, 0, 12'500'000});
    timing = &clock;
    double average = 0;
    ASSERT_EQ(ping_dns_exact(request_for("127.0.0.3", dnsmasq_server::www_name), average),
              result_code::success)
        << console.text();
    EXPECT_NEAR(average, 34.4 / 3, 1e-9);
    EXPECT_EQ(responder.queries_received(), 3u);

    double untouched = 777;
    EXPECT_EQ(ping_dns_exact(request_for("127.0.0.5", dnsmasq_server::www_name), untouched),
              result_code::ping_dns_failed);
    EXPECT_EQ(untouched, 777);
    EXPECT_EQ(console.text(), "");
}

TEST_F(ping_dns_test, any_unanswered_or_refused_query_fails_with_code_3) {
    scripted_dns_responder two_of_three(
        [](std::span<const std::uint8_t> query, std::size_t index) {
            if (index == 1) {
                return std::vector<reply>{};
            }
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.4", 53);
    struct {
        const char* name;
        std::string address;
    } cases[] = {
        {"a resolver that answers two of three", "127.0.0.4"},
        {"address text that is no address", "zz:yy::not"},
        {"nobody listening", "127.0.0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t average = 777;
        EXPECT_EQ(ping(c.address, average), result_code::ping_dns_failed);
        EXPECT_EQ(average, 777u);
    }
    EXPECT_EQ(two_of_three.queries_received(), 3u);

    // A domain without a label form is never sent as some other name.
    std::uint32_t average = 777;
    EXPECT_EQ(ping_dns(request_for("127.0.0.4", "a..b.com"), average),
              result_code::ping_dns_failed);
    EXPECT_EQ(two_of_three.queries_received(), 3u);
}

// The selector's measurement counts only answers that answer the question;
// a resolver that fails fast must not look fast.
TEST_F(ping_dns_test, only_answers_that_answer_the_question_count) {
    using transform = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;
    const auto with_rcode = [](std::uint8_t rcode) {
        return transform([rcode](std::vector<std::uint8_t> answer) {
            answer[3] = static_cast<std::uint8_t>((answer[3] & 0xF0) | rcode);
            return answer;
        });
    };
    struct {
        const char* name;
        transform change;
        result_code expected;
    } cases[] = {
        {"a plain answer", [](auto answer) { return answer; }, result_code::success},
        {"SERVFAIL", with_rcode(2), result_code::ping_dns_failed},
        {"REFUSED", with_rcode(5), result_code::ping_dns_failed},
        {"NXDOMAIN", with_rcode(3), result_code::ping_dns_failed},
        {"NOERROR without answer records",
         [](auto answer) {
             answer.resize(answer.size() - 16); // the A record
             answer[7] = 0;
             return answer;
         },
         result_code::ping_dns_failed},
        {"an answer record of another type",
         [](auto answer) {
             answer[answer.size() - 13] = 28; // the record's type: AAAA for an A question
             return answer;
         },
         result_code::ping_dns_failed},
        {"an answer record for another name",
         [](auto answer) {
             // The record's owner points at "vantoro.test" inside the question.
             answer[answer.size() - 15] = 0x10;
             return answer;
         },
         result_code::ping_dns_failed},
        {"an answer to another question",
         [](auto answer) {
             answer[13] = 'x'; // "xww.vantoro.test"
             return answer;
         },
         result_code::ping_dns_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_dns_responder responder(
            [&c](std::span<const std::uint8_t> query, std::size_t) {
                return std::vector<reply>{{c.change(scripted_dns_responder::answer(query))}};
            },
            "127.0.0.7", 53);
        std::uint32_t average = 777;
        EXPECT_EQ(ping("127.0.0.7", average), c.expected);
        if (c.expected != result_code::success) {
            EXPECT_EQ(average, 777u);
        }
        EXPECT_EQ(responder.queries_received(), 3u);
    }
}

// Real answers: an alias is followed to its address; a name the server does
// not know is no answer.
TEST_F(ping_dns_test, dnsmasq_aliases_count_and_unknown_names_do_not) {
    dnsmasq_server server({.address = "127.0.0.8", .port = 53, .extra_config = {}});
    struct {
        const char* domain;
        result_code expected;
    } cases[] = {
        {"alias.vantoro.test", result_code::success},
        {"ALIAS.Vantoro.Test", result_code::success},
        {"missing.vantoro.test", result_code::ping_dns_failed},
        {"txt.vantoro.test", result_code::ping_dns_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        std::uint32_t average = 0;
        EXPECT_EQ(ping_dns(request_for("127.0.0.8", c.domain), average), c.expected);
    }
}

// The list gives address literals: a name is never looked up, even one the
// hosts file maps to a resolver that would answer, and nothing is sent.
TEST_F(ping_dns_test, only_address_literals_are_measured) {
    const auto failure = use_private_hosts_file("127.0.0.6 resolver.vantoro.test\n");
    if (!failure.empty()) {
        GTEST_SKIP() << failure;
    }
    scripted_dns_responder responder(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.6", 53);
    for (const char* refused : {"resolver.vantoro.test", "[127.0.0.6]", "0.0.0.0"}) {
        SCOPED_TRACE(refused);
        std::uint32_t average = 777;
        EXPECT_EQ(ping(refused, average), result_code::ping_dns_failed);
        EXPECT_EQ(responder.queries_received(), 0u);
    }
    std::uint32_t average = 777;
    EXPECT_EQ(ping("127.0.0.6", average), result_code::success);
    EXPECT_EQ(responder.queries_received(), 3u);
}

// Several measurements at once, each against its own resolver and domain:
// every call gets the result of its own resolver, as if it ran alone.
TEST_F(ping_dns_test, concurrent_calls_each_get_their_own_result) {
    // Real pauses (requests without timing): the scripted clock is for one
    // thread.
    dnsmasq_server first({.address = "127.0.0.10", .port = 53, .extra_config = {}});
    dnsmasq_server second({.address = "127.0.0.11", .port = 53, .extra_config = {}});
    dnsmasq_server third({.address = "127.0.0.12", .port = 53, .extra_config = {}});
    const auto delayed = [](std::chrono::milliseconds delay) {
        return [delay](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query), delay}};
        };
    };
    constexpr std::uint32_t slow_ms = 100;
    constexpr std::uint32_t slower_ms = 200;
    scripted_dns_responder slow(delayed(std::chrono::milliseconds(slow_ms)), "127.0.0.13", 53);
    scripted_dns_responder slower(delayed(std::chrono::milliseconds(slower_ms)), "127.0.0.14", 53);

    // Each success is at least its own server's delay, and the averages keep
    // the servers' order: a run that counted another run's answers or times
    // would break one or the other. No upper bound: a loaded machine may be slow.
    struct expectation {
        ping_dns_request request;
        result_code result;
        std::uint32_t at_least_ms;
    };
    const std::vector<expectation> expected = {
        {{"127.0.0.10", "www.vantoro.test", nullptr}, result_code::success, 0},
        {{"127.0.0.11", "alias.vantoro.test", nullptr}, result_code::success, 0},
        {{"127.0.0.12", "missing.vantoro.test", nullptr}, result_code::ping_dns_failed, 0},
        {{"127.0.0.13", "www.vantoro.test", nullptr}, result_code::success, slow_ms},
        {{"127.0.0.14", "www.vantoro.test", nullptr}, result_code::success, slower_ms},
        {{"127.0.0.15", "www.vantoro.test", nullptr}, result_code::ping_dns_failed, 0},
        {{"::1", "www.vantoro.test", nullptr}, result_code::ping_dns_failed, 0},
    };
    std::vector<result_code> results(expected.size(), result_code::success);
    std::vector<std::uint32_t> averages(expected.size(), 0);
    std::atomic<std::size_t> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        threads.emplace_back([&, i] {
            // Start together, so that the runs overlap from the first query.
            ready.fetch_add(1);
            while (ready.load() < expected.size()) {
                std::this_thread::yield();
            }
            results[i] = ping_dns(expected[i].request, averages[i]);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].request.address);
        EXPECT_EQ(results[i], expected[i].result);
        if (expected[i].result == result_code::success) {
            EXPECT_GE(averages[i], expected[i].at_least_ms);
        }
    }
    EXPECT_LT(std::max(averages[0], averages[1]), averages[3]);
    EXPECT_LT(averages[3], averages[4]);
    EXPECT_EQ(slow.queries_received(), 3u);
    EXPECT_EQ(slower.queries_received(), 3u);
    EXPECT_EQ(console.text(), "");
}

// A stop request ends a measurement where it stands, as `stopped`: set
// before the call, nothing is sent; set while it waits for an answer or
// pauses, it ends at once and nothing more is sent.
TEST_F(ping_dns_test, a_stop_request_ends_the_measurement_at_once) {
    timing = nullptr; // real pauses, woken by the stop
    scripted_dns_responder silent(
        [](std::span<const std::uint8_t>, std::size_t) { return std::vector<reply>{}; },
        "127.0.0.16", 53);
    scripted_dns_responder answering(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.17", 53);
    {
        stop_signal stop;
        stop.request();
        std::uint32_t average = 777;
        EXPECT_EQ(ping_dns({"127.0.0.16", dnsmasq_server::www_name, &stop}, average),
                  result_code::stopped);
        EXPECT_EQ(silent.queries_received(), 0u);
    }
    // A minute to answer: only a wait that wakes on the stop ends in time.
    for (const auto* responder : {&silent, &answering}) {
        SCOPED_TRACE(responder->address());
        stop_signal stop;
        const std::size_t before = responder->queries_received();
        ping_dns_request request{responder->address(), dnsmasq_server::www_name, &stop};
        request.timeout_ms = 60'000;
        auto measurement = std::async(std::launch::async, [&] {
            std::uint32_t figure = 777;
            return ping_dns(request, figure);
        });
        // The first query is in: the call waits for its answer (silent) or
        // pauses after it (answering).
        const bool sent = eventually([&] { return responder->queries_received() > before; });
        stop.request();
        ASSERT_TRUE(sent) << "the first query never came";
        ASSERT_EQ(measurement.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(measurement.get(), result_code::stopped);
        EXPECT_EQ(responder->queries_received(), before + 1);
    }
}

// The machine's own trouble is no verdict on the resolver: a process without
// a free descriptor is a local fault, at once and with nothing sent. (An
// address without a route is the resolver's: unreachable_resolver_test.)
TEST_F(ping_dns_test, a_local_fault_is_not_a_failed_resolver) {
    scripted_dns_responder responder(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.18", 53);
    // The request is made before the fork: in the child, with no descriptor
    // to spare, the sanitiser cannot check the type behind a member call.
    const ping_dns_request request = request_for("127.0.0.18", dnsmasq_server::www_name);
    EXPECT_EQ(check_without_free_descriptors([&request] {
                  std::uint32_t figure = 0;
                  return ping_dns(request, figure) == result_code::local_resource_failed;
              }),
              "");
    EXPECT_EQ(responder.queries_received(), 0u);
}

// The check after a write: one query a try, a pass only with the record.
TEST_F(ping_dns_test, the_check_after_a_write_needs_the_record) {
    using transform = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;
    struct {
        const char* what;
        transform change;
        bool passes;
        std::size_t queries;
    } cases[] = {
        {"a record", [](auto answer) { return answer; }, true, 1},
        {"TC without the record",
         [](auto answer) {
             answer.resize(answer.size() - 16);
             answer[7] = 0;
             answer[2] |= 0x02;
             return answer;
         },
         false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_dns_responder responder(
            [&c](std::span<const std::uint8_t> query, std::size_t) {
                return std::vector<reply>{{c.change(scripted_dns_responder::answer(query))}};
            },
            "127.0.0.19", 53);
        EXPECT_EQ(dns_server_answers("127.0.0.19", dnsmasq_server::www_name), c.passes);
        EXPECT_EQ(responder.queries_received(), c.queries);
    }
}

} // namespace

namespace {

// A resolver that loses every fifteenth reply, paced queries and samples
// alike.
std::vector<reply> drop_every_fifteenth(std::span<const std::uint8_t> query, std::size_t index) {
    if (index % 15 == 14) {
        return {};
    }
    return {{scripted_dns_responder::answer(query)}};
}

} // namespace

// The pauses are filled with samples that see a loss three paced queries
// cannot, and every sample sent is accounted for: answered or lost.
TEST_F(ping_dns_test, samples_in_the_pauses_count_every_loss) {
    scripted_dns_responder lossy(drop_every_fifteenth, "127.0.0.9", 53);
    sampling_plan plan; // 20 ms apart, through both pauses
    sample_summary samples;
    ping_dns_request request{"127.0.0.9", dnsmasq_server::www_name, nullptr};
    request.sampling = &plan;
    request.samples = &samples;
    std::uint32_t average = 0;
    const auto code = ping_dns(request, average);
    EXPECT_TRUE(code == result_code::success || code == result_code::ping_dns_failed);

    const auto received = static_cast<std::uint32_t>(lossy.queries_received());
    EXPECT_EQ(samples.sent, received);
    EXPECT_EQ(samples.answered, received - received / 15);
    // Two pauses of a second, sending while a reply could still come back
    // in time (300 ms): about 35 samples in each, beside the three paced.
    EXPECT_GE(samples.sent, 60u);
    EXPECT_LE(samples.sent, 80u);
    EXPECT_GT(samples.median_ms, 0);
    EXPECT_GE(samples.p90_ms, samples.median_ms);
}

// A plan that says enough ends the sampling at once; the paced queries
// still go out.
TEST_F(ping_dns_test, a_plan_that_says_enough_stops_the_samples) {
    scripted_dns_responder honest(
        [](std::span<const std::uint8_t> query, std::size_t) {
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        },
        "127.0.0.10", 53);
    sampling_plan plan;
    plan.enough = [](const sample_summary& summary) { return summary.answered >= 5; };
    sample_summary samples;
    ping_dns_request request{"127.0.0.10", dnsmasq_server::www_name, nullptr};
    request.sampling = &plan;
    request.samples = &samples;
    std::uint32_t average = 0;
    EXPECT_EQ(ping_dns(request, average), result_code::success);
    // The first paced query, samples up to the fifth answer (with a few in
    // flight then), and the two paced queries after.
    EXPECT_EQ(samples.sent, honest.queries_received());
    EXPECT_GE(samples.sent, 5u + 2u);
    EXPECT_LE(samples.sent, 12u);
    EXPECT_EQ(samples.answered, samples.sent);
}

TEST(sample_summary_test, median_and_nearest_rank_p90) {
    const struct {
        std::vector<double> answered;
        std::uint32_t sent;
        double median, p90;
    } cases[] = {
        {{}, 4, 0, 0},
        {{7}, 1, 7, 7},
        {{4, 2}, 3, 3, 4},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 5.5, 9},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 151}, 11, 1, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 151, 151, 151, 151}, 12, 1, 151},
    };
    for (const auto& c : cases) {
        auto times = c.answered;
        SCOPED_TRACE(testing::PrintToString(c.answered));
        const auto summary = summarise_samples(c.sent, times);
        EXPECT_EQ(summary.sent, c.sent);
        EXPECT_EQ(summary.answered, c.answered.size());
        EXPECT_DOUBLE_EQ(summary.median_ms, c.median);
        EXPECT_DOUBLE_EQ(summary.p90_ms, c.p90);
    }
}
