/*
 * Checks the two writers of DNS query bytes against wire forms spelled out by hand: the label form
 * of a name, and a whole message with its header, question and optional OPT record. Both tests
 * walk a table whose expected value is either the exact bytes or nothing, which stands for a
 * refusal. The output buffer starts filled with 0xEE and is cut to the returned length before
 * comparing, so a wrong length or an unwritten byte shows up as a difference.
 */
#include "probe/dns_query.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(encode_domain_name, label_form_or_a_refusal) {
    // 63 is the longest label DNS allows, so 64 is the first length that must be refused.
    const std::string label63(63, 'x');
    const std::string label64(64, 'x');
    // 253 characters: four labels of 63 with three dots and one more "a" label.
    const std::string longest =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'y');
    struct {
        std::string text;
        std::optional<bytes> expected; // none: refused
    } cases[] = {
        {"example.com", bytes{7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0}},
        {"example.com.", bytes{7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0}},
        {"MiXeD", bytes{5, 'M', 'i', 'X', 'e', 'D', 0}},
        {".", bytes{0}},
        {"", std::nullopt},
        {".example.com", std::nullopt},
        {"ab..cd", std::nullopt},
        {"ab.cd..", std::nullopt},
        {"..", std::nullopt},
        {label64 + ".com", std::nullopt},
        {std::string(256, 'x'), std::nullopt},
        {longest, std::nullopt}, // filled in below: 255 bytes on the wire
        {longest + "y", std::nullopt},
        {longest + "y.", std::nullopt},
    };
    // The longest name that fits: every label's length byte, then the root.
    bytes longest_wire;
    // Adds up to 3 * (1 + 63) + (1 + 61) + 1 = 255 bytes, the DNS limit for a name on the wire.
    // One more character makes 256, which the two rows after this name expect to be refused.
    for (const std::size_t size : {63, 63, 63, 61}) {
        longest_wire.push_back(static_cast<std::uint8_t>(size));
        longest_wire.insert(longest_wire.end(), size, size == 61 ? 'y' : 'x');
    }
    longest_wire.push_back(0);
    // The index counts rows from 0 and must keep pointing at the row that holds the bare longest
    // name; a row added or removed above it shifts the number.
    cases[11].expected = longest_wire;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 300 bytes exceed the longest legal name, so a refusal here comes from the name and not
        // from lack of room.
        bytes out(300, 0xEE);
        const auto length = encode_domain_name(c.text, out);
        if (!c.expected) {
            EXPECT_FALSE(length);
            continue;
        }
        ASSERT_TRUE(length);
        out.resize(*length);
        EXPECT_EQ(out, *c.expected);
        EXPECT_LE(out.size(), 255u);
    }
}

// The header goes out as given, counts included; the OPT record follows the
// question; a message that does not fit is refused, not cut.
TEST(write_dns_query, writes_the_header_as_given_and_refuses_what_does_not_fit) {
    const bytes question = {1, 'a', 4, 't', 'e', 's', 't', 0, 0, 15, 0, 3}; // a.test MX CH
    const bytes opt = {0, 0, 41, 0x10, 0x00, 0, 0, 0x80, 0x00, 0, 0};
    // The counts 2, 3, 4, 5 deliberately disagree with the single question written, so a writer
    // that worked out its own counts would fail.
    const dns_header header{0x1234, 0x8421, 2, 3, 4, 5};
    bytes expected_header = {0x12, 0x34, 0x84, 0x21, 0, 2, 0, 3, 0, 4, 0, 5};
    bytes plain = expected_header;
    plain.insert(plain.end(), question.begin(), question.end());
    bytes with_opt = plain;
    with_opt.insert(with_opt.end(), opt.begin(), opt.end());
    struct {
        const char* what;
        std::optional<dns_opt_record> opt;
        std::size_t room;
        std::optional<bytes> expected;
    } cases[] = {
        {"no OPT, exactly the room", std::nullopt, plain.size(), plain},
        {"no OPT, a byte short", std::nullopt, plain.size() - 1, std::nullopt},
        {"OPT with the DO bit", dns_opt_record{4096, 0x8000}, with_opt.size(), with_opt},
        {"OPT, a byte short", dns_opt_record{4096, 0x8000}, with_opt.size() - 1, std::nullopt},
        {"no room for a header", std::nullopt, 11, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer's size is the room under test: 12 header and 12 question bytes make 24, and
        // the OPT record's 11 make 35. With 34 the question alone would fit, yet the whole message
        // is refused.
        bytes out(c.room, 0xEE);
        const auto length = write_dns_query(header, dns_question{"a.test", 15, 3}, c.opt, out);
        ASSERT_EQ(length.has_value(), c.expected.has_value());
        if (length) {
            out.resize(*length);
            EXPECT_EQ(out, *c.expected);
        }
    }
}

} // namespace
