/*
 * Checks how the command line becomes a probe_config, and what is printed when it is refused. Most
 * tests are tables run through parse, which adds the program name and captures the console, so
 * that result, message and record can be compared together. One test reads the limits out of the
 * usage text and tries the values at and just beyond them, which ties the help to the parser.
 * Others cover the usage text itself and the rewriting of short or zero-padded addresses.
 */
#include "tessaro/probe_config.h"
#include "tessaro/probe_options.h"
#include "tessaro_test_support.h"

#include <arpa/inet.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

using ::testing::HasSubstr;

// What a parse returned, 0 or 1, with all it printed.
struct parse_outcome {
    int result;
    std::string console;
};

// Elements are given without the program name, which is put in front here. The record belongs to
// the caller, so a test can look into it after the console capture has ended.
parse_outcome parse(probe_config& config, std::vector<std::string> elements) {
    elements.insert(elements.begin(), "tessaro");
    console_capture console;
    // The caller built the record before the capture began, so its console is taken again here;
    // otherwise messages could go to the one it had before.
    config.console = probe_console();
    const int result = parse_probe_options(config, elements);
    return {result, console.text()};
}

// The address must hold an IPv4 socket address, as the cast does not look at the family.
// INET_ADDRSTRLEN has room for the longest dotted form and its terminator.
std::string ipv4_text(const sockaddr_storage& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    return text;
}

// The console text is compared in full, so a second message after the first fails the case as
// well.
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
        {{"-i", "256", domain, target}, "\nParameter [-i hoplimit/ttl] error.\n"},
        {{"-id", "0", domain, target}, "\nParameter [-id dns_id] error.\n"},
        {{"-opcode", "16", domain, target}, "\nParameter [-opcode opcode] error.\n"},
        {{"-qn", "0", domain, target}, "\nParameter [-qn count] error.\n"},
        {{"-ann", "x", domain, target}, "\nParameter [-ann count] error.\n"},
        {{"-aun", "65536", domain, target}, "\nParameter [-aun count] error.\n"},
        {{"-adn", "0", domain, target}, "\nParameter [-adn count] error.\n"},
        {{"-ti", "2147483648", domain, target}, "\nParameter [-ti interval_time] error.\n"},
        {{"-buf", "511", domain, target}, "\nParameter [-buf size] error.\n"},
        {{"-buf", "4097", domain, target}, "\nParameter [-buf size] error.\n"},
        {{"-qt", "Aaaa", domain, target}, "\nParameter [-qt type] error.\n"},
        {{"-qt", "NINFO", domain, target}, "\nParameter [-qt type] error.\n"},
        {{"-qc", "0", domain, target}, "\nParameter [-qc classes] error.\n"},
        {{"-p", "0", domain, target}, "\nParameter [-p service_type/protocol] error.\n"},
        {{"-rawdata", std::string(63, 'a'), domain, target},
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
        // Bytes that start no UTF-8 sequence count as characters: they cannot
        // slip a long name past the limit.
        {{"-n", "4", "abc" + std::string(300, '\x80'), target}, "\nTest domain length error.\n"},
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
        // A fresh record for each case keeps the options of one from reaching the next.
        probe_config config;
        const auto outcome = parse(config, c.elements);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.console, c.message);
    }
}

// Each row gives a command line and a check of the fields it should set; the loop below adds the
// checks common to all rows.
TEST(parse_probe_options, accepted_values_land_in_the_record) {
    const std::string domain = "www.example.com";
    // Numbers follow C notation: 0x10 is 16 and 010 is 8. A -t after -n 5 leaves the count at 0,
    // and of two -w options the later one wins. An unknown first word is passed over, and -raw UDP
    // does not ask for a raw socket.
    struct {
        std::vector<std::string> elements;
        std::function<void(const probe_config&)> check;
    } cases[] = {
        {{"-n", "0x10", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 16u); }},
        // Lengths count characters as typed: 256 two-byte characters pass.
        {{"-n", "1",
          [] {
              std::string name;
              for (int i = 0; i < 256; ++i) {
                  // Two bytes of UTF-8 make one character, so the name has 256 characters in 512
                  // bytes. A limit on bytes would refuse it, as 257 plain letters are refused
                  // above.
                  name += "\xc3\xa9";
              }
              return name;
          }(),
          "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.test_domain.size(), 512u); }},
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
             // For a raw socket the port field holds the IP protocol number in host order, unlike
             // the ports above, which are compared in network order.
             EXPECT_EQ(c.port, 26);
         }},
        {{"-raw", "1", domain, "192.0.2.1"}, [](const probe_config& c) { EXPECT_EQ(c.port, 1); }},
        {{"-rawdata", std::string(64, 'a') + "b", domain, "192.0.2.1"},
         [](const probe_config& c) {
             ASSERT_TRUE(c.raw_data);
             // 65 digits make 32 full bytes and one digit left over. That digit becomes a byte of
             // its own, with the value in the low half: "b" gives 0x0B.
             EXPECT_EQ(c.raw_data_length, 33u);
             EXPECT_EQ((*c.raw_data)[0], 0xAA);
             EXPECT_EQ((*c.raw_data)[32], 0x0B);
             // Raw data takes the place of a built question, so the domain on the command line is
             // not kept.
             EXPECT_TRUE(c.test_domain.empty());
         }},
        {{"-show", "result", "-show", "hexadecimal", domain, "192.0.2.1"},
         [](const probe_config& c) {
             // Repeated -show options add up; the second does not clear the first.
             EXPECT_TRUE(c.show_result);
             EXPECT_TRUE(c.show_hex);
         }},
        {{"-socks", "[::1]:SSH", domain, "192.0.2.1"},
         [](const probe_config& c) {
             EXPECT_EQ(c.socks_server_address.ss_family, AF_INET6);
             EXPECT_EQ(socket_address_port(c.socks_server_address), htons(22));
             // The text stays as typed, brackets and service name included, while the address
             // beside it holds the numeric port.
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
             // A question mark inside this value is taken as part of the password and does not
             // bring up the usage text.
             EXPECT_EQ(c.socks_password, "pass?word");
         }},
        {{"-n", "4", domain, "010.001.000.1"},
         [](const probe_config& c) {
             // Zero-padded address parts are read as decimal, so 010 is 10 here, although -n 010
             // means 8. The displayed text keeps the padding.
             EXPECT_EQ(ipv4_text(c.target_address), "10.1.0.1");
             EXPECT_EQ(c.target_text, "010.001.000.1");
             EXPECT_EQ(c.family, AF_INET);
         }},
        {{"-n", "4", domain, "::1"},
         [](const probe_config& c) {
             EXPECT_EQ(c.family, AF_INET6);
             // An IPv6 target is given brackets for display.
             EXPECT_EQ(c.target_text, "[::1]");
         }},
        {{"bogus", "-n", "4", domain, "192.0.2.1"},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 4u); }},
        {{"-n", "4", domain, "localhost"},
         [](const probe_config& c) {
             // Loopback results are never taken from a name.
             EXPECT_EQ(c.target_address.ss_family, AF_UNSPEC);
             // The parse still succeeds: a name that yields no usable address is not an option
             // error, and the empty text and unset family show that no target was taken.
             EXPECT_TRUE(c.target_text.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.elements));
        probe_config config;
        const auto outcome = parse(config, c.elements);
        // Stops at a failed parse, whose record would only add misleading failures, and shows the
        // message that was printed.
        ASSERT_EQ(outcome.result, 0) << outcome.console;
        // With -rawdata the domain stays empty, which that row checks for itself.
        if (!config.raw_data) {
            // The domain is the second-to-last element.
            EXPECT_EQ(config.test_domain, c.elements[c.elements.size() - 2]);
        }
        c.check(config);
    }
}

// Asking for the usage returns 0 just as a complete parse does, so the return value alone cannot
// tell them apart. The empty target text shows that the element with the question mark was not
// taken.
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
    // Searching backwards from position 0 can match only at the very start, so the result is 0 for
    // the right banner and npos for anything else.
    EXPECT_EQ(text.rfind("\n--------------------------------------------------\n"
                         "Tessaro 0.2.2.0(Linux)\nPing with DNS requesting.\n",
                         0),
              0u);
    // The samples are compared character by character, so spelling, column spacing and line ends
    // all count.
    EXPECT_THAT(text, HasSubstr("   -payload length   Specifie EDNS Label UDP Payload length.\n"));
    EXPECT_THAT(text, HasSubstr("                                   TEST-2|RAW\n"
                                "   -socks target            Specifie target of SOCKS server.\n"));
    // A text cut short would still pass the checks above; this one needs its last line.
    EXPECT_TRUE(text.ends_with("                            domain.\n"));
}

// Converts text to address bytes and back, so that different spellings of one address can be
// compared in a single form.
TEST(normalise_address_text, rewrites_short_and_zero_padded_forms) {
    // In a short IPv4 form the first number stays first, the rest move to the end and zeros fill
    // the gap: 1.2.3 becomes 1.0.2.3. A lone number is the last byte, and an empty last part
    // counts as 0. In IPv6 the gap becomes "::", so fe80:1 reads as fe80::1.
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
        // Sixteen bytes hold an IPv6 address; an IPv4 address uses the first four.
        unsigned char address[16] = {};
        int error = 0;
        const int result = normalise_address_text(c.text, c.family, address, error);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, 1);
            EXPECT_NE(error, 0);
            // A refused text has no address to print, so the conversion back is left out.
            continue;
        }
        ASSERT_EQ(result, 0);
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(c.family, address, text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }
}

} // namespace

namespace {

// What the usage text promises for one option: the ends of its range, taken
// from the "must between LOW - HIGH" (or "must less than N") line below the
// option's own line.
struct help_range {
    // Both ends are inclusive.
    std::uint32_t low;
    std::uint32_t high;
};

// Turns a number as the help prints it into a value, so "0xFFFF/65535" gives 65535 and "255."
// gives 255. Text without digits makes stoul throw, which fails the test.
std::uint32_t help_number(std::string text) {
    // "0xFFFF/65535" gives both spellings; "255." ends a sentence.
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        text = text.substr(slash + 1);
    }
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    // Base 0 accepts a hexadecimal number that stands without a decimal spelling beside it.
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0));
}

// Finds the option's own entry and reads the range from its description. A missing entry or range
// is reported as a failure and yields {0, 0}, so the caller's loop goes on to the next option.
help_range range_in_help(const std::string& usage, const std::string& option) {
    // The line break and indent rule out mentions inside a description, and the space after the
    // name keeps -i from matching the line of -id.
    const auto line = usage.find("\n   " + option + " ");
    if (line == std::string::npos) {
        ADD_FAILURE() << option << " is not in the help";
        return {0, 0};
    }
    // The description lines up to the next option's line.
    const auto end = usage.find("\n   -", line + 1);
    // For the last option end is npos, and substr then runs to the end of the text.
    const std::string description = usage.substr(line, end - line);
    std::smatch match;
    if (std::regex_search(description, match, std::regex("must between (\\S+) - (\\S+)"))) {
        return {help_number(match[1]), help_number(match[2])};
    }
    if (std::regex_search(description, match, std::regex("must less than (\\d+)"))) {
        // "Less than" leaves the number itself out: "must less than 256" gives 0 to 255.
        return {0, help_number(match[1]) - 1};
    }
    ADD_FAILURE() << "no range below " << option << ": " << description;
    return {0, 0};
}

std::string usage_text() {
    console_capture console;
    print_usage();
    return console.text();
}

// Takes the limits from the help and not from constants, so changing either the help or the parser
// alone makes this fail.
TEST(parse_probe_options, every_range_the_help_states_is_the_range_accepted) {
    const std::string usage = usage_text();
    const std::string domain = "www.example.com";
    const std::string target = "192.0.2.1";
    // Numbers are typed in decimal; lengths are filled with a character the
    // option takes.
    struct ranged_option {
        const char* word;
        char fill; // 0: a number, else a text of this many `fill` characters
    };
    const ranged_option options[] = {
        {"-n", 0},
        {"-i", 0},
        {"-w", 0},
        {"-id", 0},
        {"-opcode", 0},
        {"-rcode", 0},
        {"-qn", 0},
        {"-ann", 0},
        {"-aun", 0},
        {"-adn", 0},
        {"-payload", 0},
        {"-qt", 0},
        {"-qc", 0},
        {"-p", 0},
        {"-buf", 0},
        {"-rawdata", 'a'},
        {"-of", 'f'},
        {"-socks_username", 'u'},
        {"-socks_password", 'p'},
    };
    for (const auto& option : options) {
        const help_range range = range_in_help(usage, option.word);
        // The range means a value for some options and a length for others: 260 becomes "260" for
        // a number, but 260 letters for -of.
        const auto value = [&](std::uint32_t n) {
            return option.fill == 0 ? std::to_string(n) : std::string(n, option.fill);
        };
        // A number or length to try, and whether the parser should take it.
        struct probe_case {
            std::uint32_t n;
            bool accepted;
        };
        // Both ends must pass and their outer neighbours must fail. For a range of 512 to 4096
        // that means 512 and 4096 accepted, 4097 and 511 refused.
        std::vector<probe_case> probes = {{range.low, true}, {range.high, true}};
        probes.push_back({range.high + 1, false});
        // Below 0 there is nothing to try: the unsigned subtraction would wrap to 4294967295.
        if (range.low > 0) {
            probes.push_back({range.low - 1, false});
        }
        for (const auto& probe : probes) {
            const std::vector<std::string> elements = {option.word, value(probe.n), domain, target};
            SCOPED_TRACE(std::string(option.word) + " " + std::to_string(probe.n) +
                         (probe.accepted ? " accepted" : " refused"));
            probe_config config;
            const auto outcome = parse(config, elements);
            EXPECT_EQ(outcome.result, probe.accepted ? 0 : 1) << outcome.console;
            if (!probe.accepted) {
                // Only the bracketed option name is looked for, as the words after it differ from
                // option to option. It shows that this option was refused and not the domain or
                // target.
                EXPECT_THAT(outcome.console, HasSubstr(std::string("[") + option.word));
            }
        }
    }
}

// A number has to use up its whole text; reading the leading digits and dropping the rest is not
// enough.
TEST(parse_probe_options, numbers_with_anything_after_the_digits_are_refused) {
    const std::string domain = "www.example.com";
    const std::string target = "192.0.2.1";
    // Some rows have no digits at all: the empty text, a lone "-" and "0x" without a digit after
    // it. "08" fails because a leading 0 means octal, where 8 is no digit, so it is left over
    // after the 0.
    struct {
        const char* option;
        const char* value;
    } cases[] = {
        {"-n", "5abc"},   {"-n", "5 "},     {"-n", ""},           {"-n", "0x"},
        {"-w", "1000ms"}, {"-i", "64.5"},   {"-id", "0x12g"},     {"-opcode", "1,"},
        {"-ti", ""},      {"-ti", "10ms"},  {"-payload", "512k"}, {"-qt", "1a"},
        {"-qc", "1 "},    {"-p", "53/udp"}, {"-buf", "0x200h"},   {"-raw", "6x"},
        {"-qn", "-"},     {"-n", "08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        probe_config config;
        const auto outcome = parse(config, {c.option, c.value, domain, target});
        EXPECT_EQ(outcome.result, 1);
        EXPECT_THAT(outcome.console, HasSubstr(std::string("[") + c.option));
    }

    // The port behind a SOCKS address follows the same rule. Its message has no full stop, unlike
    // the one for a malformed address, so it is compared in full.
    probe_config config;
    const auto socks = parse(config, {"-socks", "127.0.0.1:1080x", domain, target});
    EXPECT_EQ(socks.result, 1);
    EXPECT_EQ(socks.console, "\nParameter [-socks target] error\n");
}

// Looks at the bits and bytes themselves, to catch a value that is accepted but stored in the
// wrong place.
TEST(parse_probe_options, header_numbers_and_raw_bytes_land_where_they_belong) {
    const std::string domain = "www.example.com";
    const std::string target = "192.0.2.1";
    struct {
        std::vector<std::string> elements;
        std::function<void(const probe_config&)> check;
    } cases[] = {
        // The opcode's four bits, never the QR bit beside them.
        {{"-opcode", "15", domain, target},
         [](const probe_config& c) {
             // The mask keeps the top five bits, QR and the opcode. Opcode 15 shifted left by 11
             // is 0x7800; a shift one too far would set QR and lose a bit.
             EXPECT_EQ(header_field(c, header_offset::flags) & 0xF800, 0x7800);
         }},
        {{"-opcode", "0", domain, target},
         [](const probe_config& c) {
             EXPECT_EQ(header_field(c, header_offset::flags) & 0xF800, 0);
         }},
        {{"-rcode", "15", domain, target},
         [](const probe_config& c) {
             // The mask takes in the four bits above the response code too, so a value spilling
             // into them would show.
             EXPECT_EQ(header_field(c, header_offset::flags) & 0x00FF, 0x000F);
         }},
        {{"-w", "65535", domain, target},
         [](const probe_config& c) { EXPECT_EQ(c.timeout_ms, 65535); }},
        {{"-payload", "512", domain, target},
         [](const probe_config& c) {
             EXPECT_EQ(c.edns_payload_size, 512u);
             // Giving a payload size switches EDNS on without -edns.
             EXPECT_TRUE(c.edns);
         }},
        {{"-n", " +0x10", domain, target},
         [](const probe_config& c) { EXPECT_EQ(c.request_count, 16u); }},
        {{"-rawdata", "00" + std::string(60, 'a') + "ff00", domain, target},
         [](const probe_config& c) {
             // Without data the lines below would read through an empty pointer, so the check
             // stops here.
             ASSERT_TRUE(c.raw_data);
             // 66 digits make 33 bytes: 00, thirty times AA, FF, 00. Zero bytes at the start and
             // end count like the others and do not end the data.
             EXPECT_EQ(c.raw_data_length, 33u);
             EXPECT_EQ((*c.raw_data)[0], 0x00);
             EXPECT_EQ((*c.raw_data)[30], 0xAA);
             EXPECT_EQ((*c.raw_data)[31], 0xFF);
             EXPECT_EQ((*c.raw_data)[32], 0x00);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.elements));
        probe_config config;
        const auto outcome = parse(config, c.elements);
        ASSERT_EQ(outcome.result, 0) << outcome.console;
        c.check(config);
    }

    // Every character of the raw data must be a hexadecimal digit.
    for (const std::string& bad : {std::string(62, 'a') + "1g", std::string(62, 'a') + "g1",
                                   std::string(64, 'a') + "g", std::string(62, 'a') + "-1"}) {
        SCOPED_TRACE(bad);
        probe_config config;
        const auto outcome = parse(config, {"-rawdata", bad, domain, target});
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.console, "\nParameter [-rawdata raw_data] error.\n");
    }
}

} // namespace
