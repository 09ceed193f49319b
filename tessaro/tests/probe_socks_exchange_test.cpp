#include "tessaro_test_support.h"
#include "testing/scripted_dns_responder.h"
#include "testing/scripted_socks_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

using bytes = std::vector<std::uint8_t>;

// The SOCKS UDP header a relay puts before an answer from 127.0.0.1:53.
const bytes from_ipv4 = {0, 0, 0, 1, 127, 0, 0, 1, 0, 53};
const bytes associate_ok = {5, 0, 0, 1, 127, 0, 0, 1, 0, 0};
constexpr int relay_port_offset = 8;

// The DNS query inside a datagram the probe sent to 127.0.0.1 through the relay.
std::span<const std::uint8_t> query_of(std::span<const std::uint8_t> datagram) {
    return datagram.subspan(from_ipv4.size());
}

bytes good_answer(std::span<const std::uint8_t> datagram) {
    return scripted_dns_responder::answer(query_of(datagram));
}

// The answers below are for www.vantoro.test: 50 bytes of DNS message.
// Answers that come back through a relay are checked as direct ones are: a
// wrong ID or bytes that are no answer do not count, a datagram with a bad
// SOCKS header is lost on its own and the wait goes on, a host-name source is
// fine, and the size shown is the DNS message's.
TEST(probe_through_socks, relayed_answers_are_checked_like_direct_ones) {
    using relay_script = scripted_socks_server::relay_behaviour;
    struct {
        const char* name;
        relay_script script;
        std::vector<std::string> lines; // regexes, one per Receive or SOCKS line
        std::uint32_t received;
    } cases[] = {
        {"a good answer counts with the message's size",
         [](auto datagram, std::size_t) {
             return std::vector<bytes>{joined(from_ipv4, good_answer(datagram))};
         },
         {R"(Receive from 127\.0\.0\.1:\d+\[127\.0\.0\.1:53\] -> 50 bytes, waiting [\d.]+ ms\.)"},
         1},
        {"a changed ID is rejected",
         [](auto datagram, std::size_t) {
             auto answer = good_answer(datagram);
             answer[0] ^= 0xFF;
             return std::vector<bytes>{joined(from_ipv4, answer)};
         },
         {R"(Receive from .* -> 50 bytes but validate error, waiting [\d.]+ ms\.)",
          R"(Receive error: -1\(11\), waiting correct answers timeout\([\d.]+ ms\)\.)"},
         0},
        {"forty bytes of 0xFF after a good header are rejected",
         [](auto, std::size_t) { return std::vector<bytes>{joined(from_ipv4, bytes(40, 0xFF))}; },
         {R"(Receive from .* -> 40 bytes but validate error, waiting [\d.]+ ms\.)",
          R"(Receive error: -1\(11\), waiting correct answers timeout\([\d.]+ ms\)\.)"},
         0},
        {"reserved bytes set: that datagram is lost, the next one counts",
         [](auto datagram, std::size_t) {
             auto bad = joined(from_ipv4, good_answer(datagram));
             bad[1] = 1;
             return std::vector<bytes>{bad, joined(from_ipv4, good_answer(datagram))};
         },
         {"SOCKS receive data format error\\.",
          R"(Receive from .* -> 50 bytes, waiting [\d.]+ ms\.)"},
         1},
        {"a fragment: that datagram is lost, the next one counts",
         [](auto datagram, std::size_t) {
             auto bad = joined(from_ipv4, good_answer(datagram));
             bad[2] = 1;
             return std::vector<bytes>{bad, joined(from_ipv4, good_answer(datagram))};
         },
         {"SOCKS receive data format error\\.",
          R"(Receive from .* -> 50 bytes, waiting [\d.]+ ms\.)"},
         1},
        {"a host-name source is accepted",
         [](auto datagram, std::size_t) {
             const bytes by_name = {0,   0,   0,   3,   9,   'l', 'o', 'c',
                                    'a', 'l', 'h', 'o', 's', 't', 0,   53};
             return std::vector<bytes>{joined(by_name, good_answer(datagram))};
         },
         {R"(Receive from .* -> 50 bytes, waiting [\d.]+ ms\.)"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_socks_server server({{5, 0}, {}, associate_ok, relay_port_offset, {}, c.script});
        scripted_timing timing;
        console_capture console;
        probe_config config;
        ASSERT_EQ(run_test_probe(config,
                                 {"tessaro", "-w", "500", "-n", "1", "-socks",
                                  "127.0.0.1:" + std::to_string(server.port()), "www.vantoro.test",
                                  "127.0.0.1"},
                                 timing),
                  0)
            << console.text();
        const auto text = console.text();
        const auto lines = lines_starting_with(text, {"Receive", "SOCKS"});
        ASSERT_EQ(lines.size(), c.lines.size()) << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i])))
                << lines[i] << "\n  does not match  " << c.lines[i];
        }
        EXPECT_EQ(config.received_count, c.received);
        EXPECT_THAT(text, ::testing::HasSubstr("Packet statistics for pinging 127.0.0.1:"));
    }
}

// A bad header costs its own request only: the run goes on to the next one
// and ends with its statistics.
TEST(probe_through_socks, a_bad_header_does_not_end_the_run) {
    scripted_socks_server server({{5, 0},
                                  {},
                                  associate_ok,
                                  relay_port_offset,
                                  {},
                                  [](std::span<const std::uint8_t> datagram, std::size_t index) {
                                      auto answer = joined(from_ipv4, good_answer(datagram));
                                      if (index == 0) {
                                          answer[2] = 1;
                                      }
                                      return std::vector<bytes>{answer};
                                  }});
    scripted_timing timing;
    console_capture console;
    probe_config config;
    ASSERT_EQ(run_test_probe(config,
                             {"tessaro", "-w", "500", "-n", "2", "-socks",
                              "127.0.0.1:" + std::to_string(server.port()), "www.vantoro.test",
                              "127.0.0.1"},
                             timing),
              0)
        << console.text();
    EXPECT_EQ(config.sent_count, 2u);
    EXPECT_EQ(config.received_count, 1u);
    EXPECT_THAT(console.text(),
                ::testing::HasSubstr("   Send: 2\n   Receive: 1\n   Lost: 1 (50%)\n"));
}

} // namespace
