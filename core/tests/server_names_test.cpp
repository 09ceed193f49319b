#include "core/server_address.h"
#include "core/tls_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

TEST(tls_name_problem, takes_host_names_only) {
    const std::string label_63(63, 'a');
    const std::string four_labels = label_63 + "." + label_63 + "." + label_63 + "." + label_63;
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {"dns.alidns.com", ""},
        {"DNS-1.Example.test", ""},
        {"xn--fiq228c.test", ""},
        {"localhost", ""},
        {"1.1.1.1.example", ""},
        {"a" + label_63.substr(1) + ".test", ""},
        {four_labels.substr(0, 253), ""},
        {"", "名称为空"},
        {four_labels.substr(0, 251) + ".ab", "名称超过253字节"},
        {std::string(64, 'a') + ".test", "有标签超过63字节"},
        {"dns..example", "有空标签"},
        {".example", "有空标签"},
        {"dns.example.", "有空标签"},
        {"*.good.test", "含有通配符'*'"},
        {"dns.*.test", "含有通配符'*'"},
        {"odd_name.good.test", "含有下划线"},
        {"dns.good.test\0.evil.test"s, "含有字母、数字、'-'和'.'以外的字符"},
        {"dns.good.test\x1b[2J", "含有字母、数字、'-'和'.'以外的字符"},
        {"dns good.test", "含有字母、数字、'-'和'.'以外的字符"},
        {"dns.good.test\x7f", "含有字母、数字、'-'和'.'以外的字符"},
        {"dns.例子.test", "含有字母、数字、'-'和'.'以外的字符"},
        {"::1", "含有字母、数字、'-'和'.'以外的字符"},
        {"[2001:db8::53]", "含有字母、数字、'-'和'.'以外的字符"},
        {"-dns.example", "有标签以'-'开头或结尾"},
        {"dns-.example", "有标签以'-'开头或结尾"},
        {"127.0.0.1", "最后一个标签全是数字（IP地址不是TLS名称）"},
        {"dns.example.123", "最后一个标签全是数字（IP地址不是TLS名称）"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.name));
        EXPECT_EQ(tls_name_problem(row.name), row.problem);
    }
}

TEST(server_address, one_address_has_one_spelling_and_compares_as_itself) {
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
        EXPECT_EQ(same_address(row.b, row.a), row.same);
    }
}

} // namespace
