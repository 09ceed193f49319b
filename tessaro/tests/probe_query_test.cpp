#include "tessaro/probe_config.h"
#include "tessaro/probe_options.h"
#include "tessaro/probe_query.h"
#include "tessaro_test_support.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// The flags, counts, question and OPT record a run would send for the options.
struct query_case {
    std::vector<std::string> options;
    std::uint16_t flags;
    std::uint16_t arcount;
    std::uint16_t type;
    bool opt;
    std::uint16_t payload;
    std::uint16_t opt_flags;
};

bytes query_for(const std::vector<std::string>& options, const std::string& target, bool& chose) {
    std::vector<std::string> arguments = {"tessaro"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("www.example.com");
    arguments.push_back(target);
    probe_config config;
    console_capture console;
    EXPECT_EQ(parse_probe_options(config, arguments), 0) << console.text();
    finalise_query_template(config);
    bytes buffer(config.buffer_size, 0);
    const auto built = build_query(config, buffer);
    chose = built.chose_id;
    buffer.resize(built.length);
    return buffer;
}

std::uint16_t word(const bytes& message, std::size_t offset) {
    return static_cast<std::uint16_t>(message[offset] << 8 | message[offset + 1]);
}

TEST(build_query, header_question_and_opt_follow_the_options) {
    const query_case cases[] = {
        {{}, 0x0100, 0, 1, false, 0, 0},
        {{"-aa"}, 0x0400, 0, 1, false, 0, 0},
        {{"-rd", "-rd"}, 0x0100, 0, 1, false, 0, 0},
        {{"-qr", "-opcode", "2", "-rcode", "3"}, 0x9003, 0, 1, false, 0, 0},
        {{"-ad"}, 0x0010, 0, 1, false, 0, 0},
        {{"-cd"}, 0x0020, 0, 1, false, 0, 0},
        {{"-dnssec"}, 0x0130, 1, 1, true, 1220, 0x8000},
        {{"-dnssec", "-ad"}, 0x0020, 1, 1, true, 1220, 0x8000},
        {{"-adn", "5", "-edns"}, 0x0100, 1, 1, true, 1220, 0},
        {{"-adn", "5"}, 0x0100, 5, 1, false, 0, 0},
        {{"-payload", "4096"}, 0x0100, 1, 1, true, 4096, 0},
        {{"-qt", "MX"}, 0x0100, 0, 15, false, 0, 0},
        {{"-qt", "0x1c", "-qc", "chaos"}, 0x0100, 0, 28, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        bool chose = false;
        const auto message = query_for(c.options, "192.0.2.1", chose);
        ASSERT_EQ(message.size(), 12u + 17 + 4 + (c.opt ? 11 : 0));
        EXPECT_TRUE(chose);
        EXPECT_EQ(word(message, 0), getpid() & 0xFFFF);
        EXPECT_EQ(word(message, 2), c.flags);
        EXPECT_EQ(word(message, 4), 1);
        EXPECT_EQ(word(message, 10), c.arcount);
        EXPECT_EQ(word(message, 29), c.type);
        if (c.opt) {
            const bytes opt(message.end() - 11, message.end());
            EXPECT_EQ(opt[0], 0);
            EXPECT_EQ(word(opt, 1), 41);
            EXPECT_EQ(word(opt, 3), c.payload);
            EXPECT_EQ(word(opt, 7), c.opt_flags);
            EXPECT_EQ(word(opt, 9), 0);
        }
    }
}

TEST(build_query, the_in_process_ping_query_bytes) {
    bool chose = false;
    const auto message = query_for({"-qt", "A", "-n", "3", "-w", "500"}, "192.0.2.1", chose);
    const auto id = static_cast<std::uint16_t>(getpid() & 0xFFFF);
    bytes expected = {static_cast<std::uint8_t>(id >> 8),
                      static_cast<std::uint8_t>(id),
                      1,
                      0,
                      0,
                      1,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      3,
                      'w',
                      'w',
                      'w',
                      7,
                      'e',
                      'x',
                      'a',
                      'm',
                      'p',
                      'l',
                      'e',
                      3,
                      'c',
                      'o',
                      'm',
                      0,
                      0,
                      1,
                      0,
                      1};
    EXPECT_EQ(message, expected);
}

TEST(build_query, an_ipv6_target_asks_for_aaaa_and_a_given_id_is_not_ours) {
    bool chose = true;
    const auto message = query_for({"-id", "4660"}, "::1", chose);
    EXPECT_FALSE(chose);
    EXPECT_EQ(word(message, 0), 0x1234);
    EXPECT_EQ(word(message, 29), 28);
}

TEST(build_query, raw_data_is_sent_as_given_and_cut_to_the_buffer) {
    const std::string hex(1200, '7'); // 600 bytes of 0x77
    bool chose = true;
    const auto message = query_for({"-rawdata", hex, "-buf", "512"}, "192.0.2.1", chose);
    EXPECT_FALSE(chose);
    EXPECT_EQ(message, bytes(512, 0x77));
}

} // namespace
