#include "probe/probe_config.h"
#include "probe/probe_options.h"
#include "probe_test_support.h"

#include <arpa/inet.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

struct parse_outcome {
    int result;
    std::string console;
};

// The list is taken by value, so putting the program name in front leaves the caller's list as it
// was. The tests print that list and index it from its end afterwards.
parse_outcome parse(probe_config& config, std::vector<std::string> elements) {
    elements.insert(elements.begin(), "tessaro");
    console_capture console;
    // The order matters: the capture is in place before the record gets its console and before
    // parsing can print anything.
    config.console = probe_console();
    const int result = parse_probe_options(config, elements);
    return {result, console.text()};
}

std::string ipv4_text(const sockaddr_storage& address) {
    // Room for the longest dotted form, 15 characters, and the closing zero. The cast below holds
    // only for an address whose family is AF_INET.
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    return text;
}

TEST(parse_probe_options, refused_values_print_exactly_one_message) {
    const std::string domain = "www.example.com";
    const std::string target = "192.0.2.1";
    struct {
        std::vector<std::string> elements;
        const char* message;
    } cases[] = {
        {{"-n", "0", domain, target}, "\nParameter [-n count] error.\n"},
        {{"-n", "65536", domain, target}, "\nParameter [-n count] error.\n"},
        {{"-n", "4294967297", domain, target}, "\nParameter [-n count] error.\n"},
        {{"-n", "-1", domain, target}, "\nParameter [-n count] error.\n"},
        {{"-w", "499", domain, target}, "\nParameter [-w timeout] error.\n"},
        {{"-w", "65535", domain, target}, "\nParameter [-w timeout] error.\n"},
        {{"-i", "256", domain, target}, "\nParameter [-i hoplimit/ttl] error.\n"},
        {{"-id", "0", domain, target}, "\nParameter [-id dns_id] error.\n"},
        {{"-opcode", "16", domain, target}, "\nParameter [-opcode opcode] error.\n"},
        {{"-rcode", "0", domain, target}, "\nParameter [-rcode rcode] error.\n"},
        {{"-qn", "0", domain, target}, "\nParameter [-qn count] error.\n"},
        {{"-ann", "x", domain, target}, "\nParameter [-ann count] error.\n"},
        {{"-aun", "65536", domain, target}, "\nParameter [-aun count] error.\n"},
        {{"-adn", "0", domain, target}, "\nParameter [-adn count] error.\n"},
        {{"-ti", "2147483648", domain, target}, "\nParameter [-ti interval_time] error.\n"},
        {{"-payload", "512", domain, target}, "\nParameter [-payload length] error.\n"},
        {{"-buf", "511", domain, target}, "\nParameter [-buf size] error.\n"},
        {{"-buf", "4097", domain, target}, "\nParameter [-buf size] error.\n"},
        {{"-qt", "Aaaa", domain, target}, "\nParameter [-qt type] error.\n"},
        {{"-qt", "NINFO", domain, target}, "\nParameter [-qt type] error.\n"},
        {{"-qc", "0", domain, target}, "\nParameter [-qc classes] error.\n"},
        {{"-p", "0", domain, target}, "\nParameter [-p service_type/protocol] error.\n"},
        {{"-rawdata", std::string(63, 'a'), domain, target},
         "\nParameter [-rawdata raw_data] error.\n"},
        {{"-rawdata", std::string(62, 'a') + "00", domain, target},
         "\nParameter [-rawdata raw_data] error.\n"},
        {{"-rawdata", std::string(62, 'a') + "zz", domain, target},
         "\nParameter [-rawdata raw_data] error.\n"},
        {{"-raw", "16", domain, target}, "\nParameter [-raw service_type] error.\n"},
        {{"-raw", "LEAF-2", domain, target}, "\nParameter [-raw service_type] error.\n"},
        {{"-raw", "HOPOPTS", domain, target}, "\nParameter [-raw service_type] error.\n"},
        {{"-socks", "localhost", domain, target}, "\nParameter [-socks target] error.\n"},
        {{"-socks", "127.0.0.1:0", domain, target}, "\nParameter [-socks target] error\n"},
        {{"-socks", "1.2.3:1", domain, target}, "\nParameter [-socks target] error.\n"},
        {{"-socks", "[::1:1080", domain, target}, "\nTarget length error.\n"},
        {{"-socks", "[::1]:99999", domain, target}, "\nParameter [-socks target] error.\n"},
        {{"-socks", "[zz]:1080", domain, target},
         "\nParameter [-socks target] error, error code is 22.\n"},
        {{"-socks_username", std::string(256, 'u'), domain, target},
         "\nParameter [-socks_username] error.\n"},
        {{"-socks_password", std::string(256, 'p'), domain, target},
         "\nParameter [-socks_password] error.\n"},
        {{"-show", "Result", domain, target}, "\nParameter [-show type] error.\n"},
        {{"-of", std::string(261, 'f'), domain, target}, "\nParameter [-of file_name] error.\n"},
        {{"-n", "4", "ab", target}, "\nTest domain length error.\n"},
        {{"-n", "4", std::string(257, 'a'), target}, "\nTest domain length error.\n"},
        {{"-n", "4", domain, "1"}, "\nTarget length error.\n"},
        {{"-n", "4", domain, "192.168.100.1000"}, "\nTarget length error.\n"},
        {{"-n", "4", domain, "1.2.3"}, "\nTarget length error.\n"},
        {{"-n", "4", domain, "ab"}, "\nTarget length error.\n"},
        {{"-4", domain, "::1"}, "\nTarget protocol error.\n"},
        {{"-6", domain, "192.0.2.1"}, "\nTarget protocol error.\n"},
        {{"-n", "4", domain, "1:2:3:4:5:6:7:8:9"}, "\nTarget format error, error code is 22.\n"},
        {{"-n", "4", domain, "300.1.1.1"}, "\nTarget format error, error code is 22.\n"},
        {{"-n", "4", domain, "-n"}, "\nNot enough parameters error.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.elements));
        probe_config config;
        const auto outcome = parse(config, c.elements);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.console, c.message);
    }
}

TEST(parse_probe_options, accepted_values_land_in_the_record) {
    const std::string domain = "www.example.com";
    struct {
        std::vector<std::string> elements;
        std::function<void(const probe_config&)> check;
    } cases[] = {
        {{"-n", "0x10", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 16u); }},
        {{"-n", "010", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 8u); }},
        {{"-n", "5", "-t", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 0u); }},
        {{"-w", "500", "-w", "65534", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.timeout_ms, 65534); }},
        {{"-ti", "2147483647", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.interval_ms, 2147483647); }},
        {{"-p", "HTTPS", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.port, htons(443)); }},
        {{"--port", "443", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.port, htons(443)); }},
        {{"-raw", "UDP", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_FALSE(c.raw_socket); }},
        {{"-raw", "leaf-2", domain, "192.0.2.1"},
         [](const probe_config& c) {
             EXPECT_TRUE(c.raw_socket);
             EXPECT_EQ(c.port, 26);
         }},
        {{"-raw", "1", domain, "192.0.2.1"}, [](const probe_config& c) { EXPECT_EQ(c.port, 1); }},
        {{"-rawdata", std::string(64, 'a') + "b", domain, "192.0.2.1"},
         [](const probe_config& c) {
             ASSERT_TRUE(c.raw_data);
             EXPECT_EQ(c.raw_data_length, 33u);
             EXPECT_EQ((*c.raw_data)[0], 0xAA);
             EXPECT_EQ((*c.raw_data)[32], 0x0B);
             EXPECT_TRUE(c.test_domain.empty());
         }},
        {{"-show", "result", "-show", "hexadecimal", domain, "192.0.2.1"},
         [](const probe_config& c) {
             EXPECT_TRUE(c.show_result);
             EXPECT_TRUE(c.show_hex);
         }},
        {{"-socks", "[::1]:SSH", domain, "192.0.2.1"},
         [](const probe_config& c) {
             EXPECT_EQ(c.socks_server_address.ss_family, AF_INET6);
             EXPECT_EQ(socket_address_port(c.socks_server_address), htons(22));
             EXPECT_EQ(c.socks_target_text, "[::1]:SSH");
         }},
        {{"-socks", "127.0.0.1:1080", domain, "resolver.example"},
         [](const probe_config& c) {
             EXPECT_EQ(c.socks_server_address.ss_family, AF_INET);
             EXPECT_EQ(ipv4_text(c.socks_server_address), "127.0.0.1");
             EXPECT_EQ(socket_address_port(c.socks_server_address), htons(1080));
             // Handed to the SOCKS server as typed, never resolved here.
             EXPECT_EQ(c.target_text, "resolver.example");
             EXPECT_EQ(c.target_address.ss_family, AF_UNSPEC);
         }},
        {{"-socks_username", "user", "-socks_password", "pass?word", domain, "192.0.2.1"},
         [](const probe_config& c) {
             EXPECT_EQ(c.socks_username, "user");
             EXPECT_EQ(c.socks_password, "pass?word");
         }},
        {{"-n", "4", domain, "010.001.000.1"},
         [](const probe_config& c) {
             EXPECT_EQ(ipv4_text(c.target_address), "10.1.0.1");
             EXPECT_EQ(c.target_text, "010.001.000.1");
             EXPECT_EQ(c.family, AF_INET);
         }},
        {{"-n", "4", domain, "::1"},
         [](const probe_config& c) {
             EXPECT_EQ(c.family, AF_INET6);
             EXPECT_EQ(c.target_text, "[::1]");
         }},
        {{"bogus", "-n", "4", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 4u); }},
        {{"-n", "4", domain, "localhost"},
         [](const probe_config& c) {
             // Loopback results are never taken from a name.
             EXPECT_EQ(c.target_address.ss_family, AF_UNSPEC);
             EXPECT_TRUE(c.target_text.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.elements));
        probe_config config;
        const auto outcome = parse(config, c.elements);
        ASSERT_EQ(outcome.result, 0) << outcome.console;
        if (!config.raw_data) {
            EXPECT_EQ(config.test_domain, domain);
        }
        c.check(config);
    }
}

// One trailing question mark is enough, even after valid options. The result is 0, as for a good
// command line, so the return value alone does not tell the two apart.
TEST(parse_probe_options, a_question_mark_prints_the_usage_instead_of_taking_the_element) {
    probe_config config;
    const auto outcome = parse(config, {"-n", "4", "www.example.com", "192.0.2.1?"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_THAT(outcome.console, HasSubstr("\nUsage: Tessaro [-options] domain target\n"));
    EXPECT_TRUE(config.target_text.empty());
}

TEST(print_usage, starts_with_the_banner_and_lists_every_option_line) {
    console_capture console;
    print_usage();
    const auto text = console.text();
    // With position 0, rfind can match at the very start only, which makes this a starts-with
    // test: a banner further down gives npos and fails.
    EXPECT_EQ(text.rfind("\n--------------------------------------------------\n"
                         "Tessaro 0.2.2.0(Linux)\nPing with DNS requesting.\n",
                         0),
              0u);
    EXPECT_THAT(text, HasSubstr("   -payload length   Specifie EDNS Label UDP Payload length.\n"));
    // Two neighbouring lines in one string, which also proves that nothing is printed between
    // them.
    EXPECT_THAT(text, HasSubstr("                                   TEST-2|RAW\n"
                                "   -socks target            Specifie target of SOCKS server.\n"));
    EXPECT_TRUE(text.ends_with("                            domain.\n"));
}

TEST(normalise_address_text, rewrites_short_and_zero_padded_forms) {
    struct {
        const char* text;
        sa_family_t family;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"1.2.3.4", AF_INET, "1.2.3.4"}, {"010.001.000.1", AF_INET, "10.1.0.1"},
        {"1.2", AF_INET, "1.0.0.2"},     {"1.2.3", AF_INET, "1.0.2.3"},
        {"7", AF_INET, "0.0.0.7"},       {"1.2.3.", AF_INET, "1.2.3.0"},
        {"256.1.1.1", AF_INET, nullptr}, {"1", AF_INET6, "::1"},
        {"fe80:1", AF_INET6, "fe80::1"}, {"2001:db8::10", AF_INET6, "2001:db8::10"},
        {"2001:::1", AF_INET6, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Sixteen bytes hold an IPv6 address; an IPv4 address takes up the first four.
        unsigned char address[16] = {};
        // Starts at zero, so the check on refused text proves that the call itself set a code.
        int error = 0;
        const int result = normalise_address_text(c.text, c.family, address, error);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, 1);
            EXPECT_NE(error, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        char text[INET6_ADDRSTRLEN] = {};
        // The result is binary and is turned back into text for comparison. inet_ntop writes the
        // compressed IPv6 form, so the expected text has to use that form too.
        inet_ntop(c.family, address, text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }
}

} // namespace
