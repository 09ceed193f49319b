/*
 * Pins down which host names tls_name_fault_of accepts, and how server addresses are spelled and
 * compared. Each test is a table of inputs with the expected answer, run row by row. Inputs with a
 * NUL inside are std::string literals with the s suffix, because a plain literal would lose the
 * bytes behind the NUL and test a different, shorter text. SCOPED_TRACE prints the row, so a
 * failure names its input.
 */
#include "core/server_address.h"
#include "core/tls_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

TEST(tls_name_fault_of, takes_host_names_only) {
    const std::string label_63(63, 'a');
    // 4 * 63 bytes and three dots make 255. The first 253 are still accepted; 251 of them with
    // ".ab" make 254, one too many, while every label stays within 63.
    const std::string four_labels = label_63 + "." + label_63 + "." + label_63 + "." + label_63;
    // A dotted number is refused for its last label: numeric labels in front of a last label with
    // letters pass, and letters in front of a numeric last label do not help.
    const struct {
        std::string name;
        tls_name_fault fault;
    } cases[] = {
        {"dns.alidns.com", tls_name_fault::none},
        {"DNS-1.Example.test", tls_name_fault::none},
        {"xn--fiq228c.test", tls_name_fault::none},
        {"localhost", tls_name_fault::none},
        {"1.1.1.1.example", tls_name_fault::none},
        {"a" + label_63.substr(1) + ".test", tls_name_fault::none},
        {four_labels.substr(0, 253), tls_name_fault::none},
        {"", tls_name_fault::empty},
        {four_labels.substr(0, 251) + ".ab", tls_name_fault::too_long},
        {std::string(64, 'a') + ".test", tls_name_fault::label_too_long},
        {"dns..example", tls_name_fault::empty_label},
        {".example", tls_name_fault::empty_label},
        {"dns.example.", tls_name_fault::empty_label},
        {"*.good.test", tls_name_fault::wildcard},
        {"dns.*.test", tls_name_fault::wildcard},
        {"odd_name.good.test", tls_name_fault::underscore},
        {"dns.good.test\0.evil.test"s, tls_name_fault::bad_character},
        {"dns.good.test\x1b[2J", tls_name_fault::bad_character},
        {"dns good.test", tls_name_fault::bad_character},
        {"dns.good.test\x7f", tls_name_fault::bad_character},
        {"dns.例子.test", tls_name_fault::bad_character},
        {"::1", tls_name_fault::bad_character},
        {"[2001:db8::53]", tls_name_fault::bad_character},
        {"-dns.example", tls_name_fault::hyphen_at_edge},
        {"dns-.example", tls_name_fault::hyphen_at_edge},
        {"127.0.0.1", tls_name_fault::numeric_last_label},
        {"dns.example.123", tls_name_fault::numeric_last_label},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.name));
        EXPECT_EQ(tls_name_fault_of(row.name), row.fault);
    }
}

TEST(server_address, one_address_has_one_spelling_and_compares_as_itself) {
    // Where two runs of zero groups are equally long, the first is the one shortened:
    // 2001:db8:0:0:1:0:0:1 gives 2001:db8::1:0:0:1.
    const struct {
        std::string text;
        std::string canonical;
    } spellings[] = {
        {"0::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"2001:DB8:0:0:0:0:0:53", "2001:db8::53"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        // IPv4 and anything that is no IPv6 literal stay as they came, for
        // the checks that refuse them to name them as the list did.
        {"223.5.5.5", "223.5.5.5"},
        {"dns.example", "dns.example"},
        {"fe80::1%eth0", "fe80::1%eth0"},
        {"::1\0junk"s, "::1\0junk"s},
        {"", ""},
    };
    for (const auto& row : spellings) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(canonical_address(row.text), row.canonical);
    }

    // IPv6 literals match across spellings, but host names compare with their case, so two that
    // differ in capitals alone are not the same.
    const struct {
        std::string a, b;
        bool same;
    } pairs[] = {
        {"0::1", "0:0:0:0:0:0:0:1", true},
        {"2001:DB8::53", "2001:db8:0::53", true},
        {"192.0.2.1", "192.0.2.1", true},
        {"::1", "::2", false},
        {"192.0.2.1", "192.0.2.10", false},
        // One family never equals the other, even for the "same" host.
        {"::ffff:192.0.2.1", "192.0.2.1", false},
        {"::1", "::1\0junk"s, false},
        {"dns.example", "dns.example", true},
        {"dns.example", "DNS.example", false},
    };
    for (const auto& row : pairs) {
        SCOPED_TRACE(testing::PrintToString(row.a) + " vs " + testing::PrintToString(row.b));
        EXPECT_EQ(same_address(row.a, row.b), row.same);
        // Asked both ways round, since the answer must not depend on which address comes first.
        EXPECT_EQ(same_address(row.b, row.a), row.same);
    }
}

} // namespace
