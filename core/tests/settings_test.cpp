#include "core/settings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(settings, domain_names_a_probe_can_send) {
    const std::string label_63(63, 'a');
    const std::string label_64(64, 'a');
    // 4 labels of 63 and their dots: 255 bytes; trimmed to 253 and 254.
    const std::string four_labels = label_63 + "." + label_63 + "." + label_63 + "." + label_63;
    const std::string name_253 = four_labels.substr(0, 253);
    const std::string name_254 = four_labels.substr(0, 251) + ".ab";
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {"www.baidu.com", ""},
        {"localhost", ""},
        {"a.b", ""},
        {"xn--fiq228c.com", ""},
        {"under_score.example", ""},
        {label_63 + ".com", ""},
        {name_253, ""},
        {"", "the name is empty"},
        {"-t", "the name starts with '-'"},
        {"-edns.example", "the name starts with '-'"},
        {"a..b.com", "the name has an empty label"},
        {".com", "the name has an empty label"},
        {"www.example.", "the name has an empty label"},
        {".", "the name has an empty label"},
        {label_64 + ".com", "a label is longer than 63 bytes"},
        {std::string(256, 'a'), "the name is longer than 253 bytes"},
        {name_254, "the name is longer than 253 bytes"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name.size() > 20 ? std::to_string(row.name.size()) + " bytes" : row.name);
        EXPECT_EQ(settings::domain_name_problem(row.name), row.problem);
    }
}

// The test domain and the uncached zone are read alike: each variable's bad
// value is named in its own problem line and its built-in stands in.
TEST(settings, a_bad_name_is_named_and_never_used) {
    const struct {
        const char* variable;
        std::string (*used)();
        std::string (*problem)();
        const char* built_in;
    } settings_read[] = {
        {"VANTORO_TEST_DOMAIN", settings::test_domain, settings::test_domain_problem,
         "www.baidu.com"},
        {"VANTORO_UNCACHED_ZONE", settings::uncached_zone, settings::uncached_zone_problem,
         "baidu.com"},
    };
    const struct {
        const char* value; // nullptr: unset
        bool usable;
    } cases[] = {
        {nullptr, false}, {"", false}, {"probe.lab", true}, {"-t", false}, {"a..b", false},
    };
    for (const auto& setting : settings_read) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(setting.variable) + "=" +
                         (row.value == nullptr ? "(unset)" : row.value));
            if (row.value == nullptr) {
                unsetenv(setting.variable);
            } else {
                setenv(setting.variable, row.value, 1);
            }
            EXPECT_EQ(setting.used(), row.usable ? row.value : setting.built_in);
            const auto problem = setting.problem();
            const bool named = row.value != nullptr && *row.value != '\0' && !row.usable;
            EXPECT_EQ(!problem.empty(), named) << problem;
            if (named) {
                EXPECT_TRUE(
                    problem.starts_with(std::string(setting.variable) + " '" + row.value + "'"))
                    << problem;
            }
        }
        unsetenv(setting.variable);
    }
}

TEST(settings, parallel_counts) {
    const struct {
        const char* text;
        bool accepted;
        unsigned count;
    } cases[] = {
        {"1", true, 1},           {"22", true, 22},   {"64", true, 64}, {"01", true, 1},
        {"0", false, 0},          {"65", false, 0},   {"-1", false, 0}, {"+2", false, 0},
        {"", false, 0},           {"2x", false, 0},   {" 2", false, 0}, {"2 ", false, 0},
        {"4294967297", false, 0}, {"0x10", false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string("'") + row.text + "'");
        unsigned count = 99;
        EXPECT_EQ(settings::parse_probe_parallel(row.text, count), row.accepted);
        EXPECT_EQ(count, row.accepted ? row.count : 99u);
    }
}

TEST(settings, parallel_from_the_environment_falls_back_to_the_default_with_a_reason) {
    constexpr unsigned fallback = settings::default_probe_parallel;
    const struct {
        const char* value;
        unsigned count;
        bool problem;
    } cases[] = {
        {nullptr, fallback, false}, {"1", 1, false},       {"8", 8, false},
        {"64", 64, false},          {"0", fallback, true}, {"100", fallback, true},
        {"many", fallback, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value == nullptr ? "unset" : row.value);
        if (row.value == nullptr) {
            unsetenv("VANTORO_PROBE_PARALLEL");
        } else {
            setenv("VANTORO_PROBE_PARALLEL", row.value, 1);
        }
        std::string problem = "stale";
        EXPECT_EQ(settings::probe_parallel(problem), row.count);
        EXPECT_EQ(!problem.empty(), row.problem) << problem;
    }
    unsetenv("VANTORO_PROBE_PARALLEL");
}

} // namespace

TEST(settings, unicast_ipv4_literals_and_what_is_wrong_with_the_rest) {
    const struct {
        const char* text;
        const char* problem; // empty: a server address
    } cases[] = {
        {"223.5.5.5", ""},
        {"127.0.0.11", ""},
        {"1.0.0.1", ""},
        {"223.255.255.255", ""},
        {"", "地址为空"},
        {"0.0.0.0", "本网络地址(0.0.0.0/8)，不是服务器"},
        {"0.1.2.3", "本网络地址(0.0.0.0/8)，不是服务器"},
        {"224.0.0.1", "组播、保留或广播地址，不是服务器"},
        {"255.255.255.255", "组播、保留或广播地址，不是服务器"},
        {"1.2.3", "不是IPv4地址"},
        {"1.2.3.4.5", "不是IPv4地址"},
        {"1..3.4", "不是IPv4地址"},
        {"1.2.3.4.", "不是IPv4地址"},
        {" 1.2.3.4", "不是IPv4地址"},
        {"::1", "不是IPv4地址"},
        {"01.2.3.4", "含有前导零"},
        {"1.2.3.256", "数值超过255"},
        {"1.2.3.1000", "数值超过255"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(settings::unicast_ipv4_problem(row.text), row.problem);
    }
}

TEST(settings, unicast_ipv6_literals_and_what_is_wrong_with_the_rest) {
    const struct {
        const char* text;
        const char* problem; // empty: a server address
    } cases[] = {
        {"2400:3200::1", ""},
        {"::1", ""},
        {"2001:4860:4860:0000:0000:0000:0000:8888", ""},
        {"", "地址为空"},
        {"::", "未指定地址(::)，不是服务器"},
        {"ff02::fb", "组播地址，不是服务器"},
        {"fe80::1", "链路本地地址，不能写入网卡"},
        {"fe80::1%eth0", "不是IPv6地址"},
        {"::ffff:8.8.8.8", "IPv4映射地址，应写作IPv4地址"},
        {"8.8.8.8", "不是IPv6地址"},
        {"2400:3200::1::2", "不是IPv6地址"},
        {"[2400:3200::1]", "不是IPv6地址"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(settings::unicast_ipv6_problem(row.text), row.problem);
    }
    // A C string of it would end at the NUL and read "::1".
    EXPECT_EQ(settings::unicast_ipv6_problem(std::string("::1\0junk", 8)), "不是IPv6地址");
}
