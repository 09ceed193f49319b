/*
 * Runs whole pings against a local scripted DNS responder and checks what the user sees and what
 * the run records. Each case turns the query into chosen replies, runs the probe with given
 * options, then compares the printed lines, the received count and the pauses between requests.
 * Where exact times matter, scripted clock readings replace the real clock, so the printed
 * milliseconds and the pause lengths can be stated exactly. The helpers ahead of the tests alter a
 * good answer byte by byte to make wrong IDs and extra records.
 */
#include "tessaro/probe_config.h"
#include "tessaro/probe_run.h"
#include "tessaro_test_support.h"
#include "testing/scripted_dns_responder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

using reply = scripted_dns_responder::reply;
using bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// What a scripted answer looks like, built from the query it answers.
using answer_script = std::function<std::vector<reply>(std::span<const std::uint8_t>)>;

// One run of the probe: the options put before domain and target, the replies to each query, and
// the results expected from them.
struct exchange_case {
    const char* name;
    std::vector<std::string> options;
    answer_script script;
    std::vector<const char*> line_patterns; // one regex per "Receive" line
    std::uint32_t received;
    // Expected sleeps in milliseconds, in order. Two requests have at most one pause between them,
    // as nothing is slept after the last.
    std::vector<std::uint32_t> pauses;
    // Clock readings in turn (before each send, after each receive); none
    // for the real clock.
    std::vector<std::int64_t> clock_ns = {};
};

// The patterns leave port, size and time open, since the port differs from run to run and the time
// comes from the real clock unless readings are scripted.
const char* counted = R"(Receive from 127\.0\.0\.1:\d+ -> \d+ bytes, waiting \d+\.\d{6} ms\.)";
const char* rejected =
    R"(Receive from 127\.0\.0\.1:\d+ -> \d+ bytes but validate error, waiting \d+\.\d{6} ms\.)";
// After a rejected answer at 1 ms, the wait for another ends at the scripted 501 ms.
const char* gave_up =
    R"(Receive error: -1\(11\), waiting correct answers timeout\(501\.000000 ms\)\.)";
// Sent at 0, rejected answer read at 1 ms, wait given up at 501 ms: three readings for one
// request, one more than a request with a single receive takes.
const std::vector<std::int64_t> rejected_then_silence = {0, 1'000'000, 501'000'000};

bytes good(std::span<const std::uint8_t> query) {
    return scripted_dns_responder::answer(query);
}
bytes wrong_id(std::span<const std::uint8_t> query) {
    const auto answer = good(query);
    // Inverting the high byte of the ID guarantees a mismatch whatever ID the query had: 0x12
    // becomes 0xED, and no byte equals its own inverse.
    return scripted_dns_responder::with_id(
        answer, static_cast<std::uint16_t>(((answer[0] ^ 0xFF) << 8) | answer[1]));
}

// `message` with one more additional record of `type` whose data is
// `data_length` bytes (a TXT record's data is split into strings).
bytes with_additional(bytes message, std::uint16_t type, std::size_t data_length) {
    // The name is a compression pointer to offset 12, where the question's name starts right after
    // the header. Type, class 1, a TTL of 0x0E10 (3600 seconds) and the data length follow, 12
    // bytes in all.
    const bytes head = {0xC0,
                        0x0C,
                        static_cast<std::uint8_t>(type >> 8),
                        static_cast<std::uint8_t>(type),
                        0,
                        1,
                        0,
                        0,
                        0x0E,
                        0x10,
                        static_cast<std::uint8_t>(data_length >> 8),
                        static_cast<std::uint8_t>(data_length)};
    message.insert(message.end(), head.begin(), head.end());
    // Each string costs one length byte plus up to 255 characters, and the length bytes count
    // towards data_length. For 3000 bytes that is eleven strings of 256 bytes and a last one of
    // 184, made of a length byte of 183 and 183 characters.
    for (std::size_t left = data_length; left > 0;) {
        const std::size_t chunk = std::min<std::size_t>(left - 1, 255);
        message.push_back(static_cast<std::uint8_t>(chunk));
        message.insert(message.end(), chunk, 't');
        left -= chunk + 1;
    }
    // Bytes 10 and 11 of the header hold the additional count, high byte first. Raising the low
    // byte alone is enough for the few records added here.
    message[11] = static_cast<std::uint8_t>(message[11] + 1);
    return message;
}

// `message` with an OPT record whose data holds `options` (code, length, value).
bytes with_opt_options(bytes message, std::uint16_t flags, const bytes& options) {
    // Root name, type 41, then the payload size where other records have their class. The extended
    // response code and version stay zero, and the flags take the low half of the TTL field.
    const bytes head = {0,
                        0,
                        41,
                        0x04,
                        0xD0, // payload 1232
                        0,
                        0,
                        static_cast<std::uint8_t>(flags >> 8),
                        static_cast<std::uint8_t>(flags),
                        static_cast<std::uint8_t>(options.size() >> 8),
                        static_cast<std::uint8_t>(options.size())};
    message.insert(message.end(), head.begin(), head.end());
    message.insert(message.end(), options.begin(), options.end());
    // Without this the record would be stray bytes after the message, not an additional record
    // that a walk by counts can reach.
    message[11] = static_cast<std::uint8_t>(message[11] + 1);
    return message;
}

// Padding (option 12) of eight zero bytes, and a client cookie (option 10).
const bytes padding = {0, 12, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
const bytes cookie = {0, 10, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};

// Covers lost, malformed, rejected and accepted answers, then the EDNS and DNSSEC conditions and
// the receive buffer's size.
TEST(probe_exchange, answers_are_counted_lost_or_rejected_as_they_deserve) {
    const exchange_case cases[] = {
        {"silence costs the time-out and a pause",
         {"-n", "2"},
         [](auto) { return std::vector<reply>{}; },
         {R"(Receive error: -1\(11\), waiting 500\.250000 ms\.)",
          R"(Receive error: -1\(11\), waiting 500\.250000 ms\.)"},
         0,
         {1000},
         {0, 500'250'000, 0, 500'250'000}},
        {"a 19-byte answer is a receive error",
         {"-n", "1"},
         [](auto q) { return std::vector<reply>{{bytes(q.begin(), q.begin() + 19)}}; },
         {R"(Receive error: 19\(0\), waiting \d+\.\d{6} ms\.)"},
         0,
         {}},
        {"a good answer counts and pauses a full second",
         {"-n", "2"},
         [](auto q) { return std::vector<reply>{{good(q)}}; },
         {counted, counted},
         2,
         {1000}},
        {"a wrong ID followed by silence is lost without a pause",
         {"-n", "2"},
         [](auto q) { return std::vector<reply>{{wrong_id(q)}}; },
         {rejected, gave_up, rejected, gave_up},
         0,
         {},
         {0, 1'000'000, 501'000'000, 0, 1'000'000, 501'000'000}},
        {"a wrong ID followed by the right answer counts",
         {"-n", "1"},
         [](auto q) {
             // The wrong answer goes first, so one request has to print a rejection and then still
             // accept what follows.
             return std::vector<reply>{{wrong_id(q)}, {good(q), 20ms}};
         },
         {rejected, counted},
         1,
         {}},
        {"the console ping counts a SERVFAIL answer as received",
         {"-n", "1"},
         [](auto q) {
             auto answer = good(q);
             // The low four bits become 2, SERVFAIL, and the top bit keeps recursion available
             // set. The ID and question are untouched, so only the response code differs from a
             // good answer.
             answer[3] = 0x82;
             return std::vector<reply>{{answer}};
         },
         {counted},
         1,
         {}},
        {"a given ID turns validation off",
         {"-n", "1", "-id", "4660"},
         [](auto q) { return std::vector<reply>{{wrong_id(q)}}; },
         {counted},
         1,
         {}},
        {"-dv turns validation off",
         {"-n", "1", "-dv"},
         [](auto q) { return std::vector<reply>{{wrong_id(q)}}; },
         {counted},
         1,
         {}},
        {"EDNS wants an additional record",
         {"-n", "1", "-edns"},
         [](auto q) { return std::vector<reply>{{good(q)}}; },
         {rejected, gave_up},
         0,
         {},
         rejected_then_silence},
        {"EDNS is satisfied by a trailing OPT record",
         {"-n", "1", "-edns"},
         [](auto q) {
             return std::vector<reply>{{scripted_dns_responder::with_opt(good(q), 1232, 0)}};
         },
         {counted},
         1,
         {}},
        {"EDNS finds the OPT record when it carries padding",
         {"-n", "1", "-edns"},
         [](auto q) { return std::vector<reply>{{with_opt_options(good(q), 0, padding)}}; },
         {counted},
         1,
         {}},
        {"DNSSEC finds the DO bit of an OPT record with a cookie and padding",
         {"-n", "1", "-dnssec"},
         [](auto q) {
             // The cookie and padding are 12 bytes each, so the flags lie 24 bytes further from
             // the end than in an OPT record without options.
             return std::vector<reply>{
                 {with_opt_options(good(q), 0x8000, joined(cookie, padding))}};
         },
         {counted},
         1,
         {}},
        {"EDNS finds the OPT record before another additional record",
         {"-n", "1", "-edns"},
         [](auto q) {
             // The OPT record is followed by a TXT record, so looking only at the end of the
             // message would miss it.
             return std::vector<reply>{
                 {with_additional(scripted_dns_responder::with_opt(good(q), 1232, 0), 16, 20)}};
         },
         {counted},
         1,
         {}},
        {"EDNS is not satisfied by two additional records without an OPT",
         {"-n", "1", "-edns"},
         [](auto q) {
             // The additional count is 2, but both records are of type 16, so the count alone must
             // not satisfy the check.
             return std::vector<reply>{{with_additional(with_additional(good(q), 16, 20), 16, 20)}};
         },
         {rejected, gave_up},
         0,
         {},
         rejected_then_silence},
        {"an answer as large as the advertised payload arrives whole",
         {"-n", "1", "-edns", "-payload", "4096"},
         [](auto q) {
             // The expected 3073 bytes are 50 for the plain answer (12 header, 22 question, 16
             // address record), 3012 for the TXT record and 11 for the OPT record. In the next
             // case 50 + 12 + 1000 gives 1062, of which a 512-byte buffer keeps the first part.
             return std::vector<reply>{
                 {scripted_dns_responder::with_opt(with_additional(good(q), 16, 3000), 4096, 0)}};
         },
         {R"(Receive from 127\.0\.0\.1:\d+ -> 3073 bytes, waiting \d+\.\d{6} ms\.)"},
         1,
         {}},
        {"an answer longer than the buffer is reported as cut",
         {"-n", "1", "-buf", "512"},
         [](auto q) { return std::vector<reply>{{with_additional(good(q), 16, 1000)}}; },
         {R"(Receive from 127\.0\.0\.1:\d+ -> 1062 bytes, waiting \d+\.\d{6} ms\.)",
          R"(The answer of 1062 bytes was cut to the 512 bytes of the receive buffer\.)"},
         1,
         {}},
        {"DNSSEC wants the DO bit back",
         {"-n", "1", "-dnssec"},
         [](auto q) {
             // The OPT record is there but its flags are 0, so this answer would satisfy -edns and
             // fails only for want of the DO bit.
             return std::vector<reply>{{scripted_dns_responder::with_opt(good(q), 1232, 0)}};
         },
         {rejected, gave_up},
         0,
         {},
         rejected_then_silence},
        {"DNSSEC with the DO bit counts",
         {"-n", "1", "-dnssec"},
         [](auto q) {
             return std::vector<reply>{{scripted_dns_responder::with_opt(good(q), 1232, 0x8000)}};
         },
         {counted},
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a responder of its own, whose port goes into the arguments below. The
        // script refers to c, which outlives the responder.
        scripted_dns_responder responder(
            [&c](std::span<const std::uint8_t> query, std::size_t) { return c.script(query); });
        std::vector<std::string> arguments = {"tessaro", "-w", "500", "-p",
                                              std::to_string(responder.port())};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Domain and target are positional and must come last, after the case's own options.
        arguments.insert(arguments.end(), {"www.vantoro.test", "127.0.0.1"});
        scripted_timing timing(c.clock_ns);
        console_capture console;
        probe_config config;
        // The run returns 0 even when no answer was received, so lost requests show only in the
        // text and the count.
        ASSERT_EQ(run_test_probe(config, arguments, timing), 0) << console.text();

        const auto text = console.text();
        const auto lines = lines_starting_with(text, {"Receive", "The answer of"});
        // Equal counts are required before the loop indexes line_patterns by line number.
        ASSERT_EQ(lines.size(), c.line_patterns.size()) << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // regex_match needs the whole line to fit, so text added at the end of a line fails
            // too.
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.line_patterns[i])))
                << lines[i] << "\n  does not match  " << c.line_patterns[i];
        }
        EXPECT_EQ(config.received_count, c.received);
        EXPECT_EQ(timing.sleeps, c.pauses);
    }
}

// Fixes the pause between two requests for a known answer time, with and without -ti.
TEST(probe_exchange, pauses_follow_the_measured_time) {
    // With -ti 2000 and an answer after 30.4 ms, 1969.6 ms remain and 1969 are slept. With -ti 10
    // nothing would remain, so the pause is 1000. An answer after 1500 ms gets no pause without an
    // interval.
    struct {
        const char* name;
        std::vector<std::string> options;
        std::int64_t elapsed_ns;
        std::vector<std::uint32_t> pauses;
    } cases[] = {
        {"the interval less the time taken, truncated", {"-ti", "2000"}, 30'400'000, {1969}},
        {"a full second without an interval", {}, 30'400'000, {1000}},
        {"an interval shorter than the answer falls back to a second",
         {"-ti", "10"},
         30'400'000,
         {1000}},
        {"no pause after a slow answer", {}, 1'500'000'000, {}},
    };
    scripted_dns_responder responder([](std::span<const std::uint8_t> query, std::size_t) {
        return std::vector<reply>{{scripted_dns_responder::answer(query)}};
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 2000 ms time-out is longer than the slowest scripted answer, so no case counts as
        // timed out.
        std::vector<std::string> arguments = {
            "tessaro", "-n", "2", "-w", "2000", "-p", std::to_string(responder.port())};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"www.vantoro.test", "127.0.0.1"});
        // Each request reads the clock twice: before sending, after receiving.
        scripted_timing timing({0, c.elapsed_ns, 0, c.elapsed_ns});
        console_capture console;
        probe_config config;
        ASSERT_EQ(run_test_probe(config, arguments, timing), 0) << console.text();
        EXPECT_EQ(timing.sleeps, c.pauses);
        EXPECT_EQ(config.received_count, 2u);
        // Both requests measure the same time, so minimum and maximum must both equal it; dividing
        // by 1e6 turns nanoseconds into milliseconds.
        EXPECT_DOUBLE_EQ(config.min_ms, static_cast<double>(c.elapsed_ns) / 1e6);
        EXPECT_DOUBLE_EQ(config.max_ms, static_cast<double>(c.elapsed_ns) / 1e6);
    }
}

} // namespace
