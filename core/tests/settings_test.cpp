/*
 * Pins down how settings turns environment variables into values and which inputs it refuses. The
 * tests of the parsing functions run tables of inputs against an expected fault, text or count.
 * Those of settings::read hand it variables of their own: table() wraps a map as the lookup
 * function that read takes. They then look at the resulting fields and at refused, where a
 * rejected value is reported while the built-in takes its place. An empty domain, zone or list URL
 * counts as unset and reports nothing.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

TEST(settings, domain_names_a_probe_can_send) {
    const std::string label_63(63, 'a');
    const std::string label_64(64, 'a');
    // 4 labels of 63 and their dots: 255 bytes; trimmed to 253 and 254.
    const std::string four_labels = label_63 + "." + label_63 + "." + label_63 + "." + label_63;
    // The cut falls in the last label and leaves 253 - 192 = 61 bytes of it, so the name is
    // exactly at the limit and has no other fault.
    const std::string name_253 = four_labels.substr(0, 253);
    // 251 bytes and ".ab" make 254, with labels of 63, 63, 63, 59 and 2 bytes, so the total alone
    // is wrong.
    const std::string name_254 = four_labels.substr(0, 251) + ".ab";
    // An empty problem means the name is accepted. A row with two faults fixes the order of the
    // checks: 256 letters in one label break both limits, and the total is the one reported. A
    // trailing dot counts as an empty label, so a name written with its final dot is refused.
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

// An environment of a few variables, for settings::read.
settings::environment table(std::map<std::string, std::string> variables) {
    // The lambda owns the map, so the pointers it returns last as long as the lambda does and must
    // not be kept beyond it. nullptr stands for an unset variable, as with getenv, and differs
    // from a pointer to an empty string.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found != variables.end() ? found->second.c_str() : nullptr;
    };
}

// The test domain and the uncached zone are read alike: each variable's bad
// value is named in its own problem line and its built-in stands in.
TEST(settings, a_bad_name_is_named_and_never_used) {
    const struct {
        const char* variable;
        std::string settings::values::*used;
        const char* built_in;
    } settings_read[] = {
        {"VANTORO_TEST_DOMAIN", &settings::values::test_domain, "www.baidu.com"},
        {"VANTORO_UNCACHED_ZONE", &settings::values::uncached_zone, "baidu.com"},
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
            std::map<std::string, std::string> given;
            if (row.value != nullptr) {
                given[setting.variable] = row.value;
            }
            const auto read = settings::read(table(given));
            EXPECT_EQ(read.*setting.used, row.usable ? row.value : setting.built_in);
            // Unset and empty fall back silently; a value such as -t falls back too but leaves one
            // entry in refused.
            const bool named = row.value != nullptr && *row.value != '\0' && !row.usable;
            // ASSERT ends the test on a wrong size, before refused[0] could be read from an empty
            // list.
            ASSERT_EQ(read.refused.size(), named ? 1u : 0u);
            if (named) {
                EXPECT_EQ(read.refused[0].variable, setting.variable);
                EXPECT_EQ(read.refused[0].value, row.value);
                EXPECT_TRUE(read.refused[0].problem.starts_with(std::string(setting.variable) +
                                                                " '" + row.value + "'"))
                    << read.refused[0].problem;
            }
        }
    }
}

// Each variable lands in its own field; an empty one counts as unset, and
// VANTORO_LIST_URL, when set, wins over the host.
TEST(settings, every_variable_is_read_once_into_its_field) {
    // Setting the URL to an empty string must not blank it: the built-in one comes out, as for the
    // variables left unset.
    const auto built_in = settings::read(table({{"VANTORO_LIST_URL", ""}}));
    EXPECT_EQ(built_in.list_service_url, "http://127.0.0.1:8053/Api/getLdns");
    EXPECT_EQ(built_in.default_dns, "223.5.5.5");
    EXPECT_EQ(built_in.default_backup_dns, "119.29.29.29");
    EXPECT_EQ(built_in.dot_ca_file, "");
    EXPECT_TRUE(built_in.refused.empty());

    const auto host = settings::read(table({{"VANTORO_LIST_HOST", "127.0.0.9:81"}}));
    EXPECT_EQ(host.list_service_url, "http://127.0.0.9:81/Api/getLdns");

    // The values differ from one another and from the built-ins checked above, so a variable
    // stored in the wrong field, or not read, fails a comparison.
    const auto all = settings::read(table({{"VANTORO_LIST_HOST", "127.0.0.9:81"},
                                           {"VANTORO_LIST_URL", "https://list.test/x"},
                                           {"VANTORO_LIST_CA", "/list.pem"},
                                           {"VANTORO_DOT_CA", "/dot.pem"},
                                           {"VANTORO_DEFAULT_DNS", "10.0.0.1"},
                                           {"VANTORO_DEFAULT_BACKUP_DNS", "10.0.0.2"},
                                           {"VANTORO_TEST_DOMAIN", "probe.lab"},
                                           {"VANTORO_UNCACHED_ZONE", "zone.lab"},
                                           {"VANTORO_PROBE_PARALLEL", "3"},
                                           {"HOME", "/home/u"},
                                           {"XDG_CONFIG_HOME", "/cfg"},
                                           {"XDG_DOCUMENTS_DIR", "/docs"}}));
    EXPECT_EQ(all.list_service_url, "https://list.test/x");
    EXPECT_EQ(all.list_service_ca_file, "/list.pem");
    EXPECT_EQ(all.dot_ca_file, "/dot.pem");
    EXPECT_EQ(all.default_dns, "10.0.0.1");
    EXPECT_EQ(all.default_backup_dns, "10.0.0.2");
    EXPECT_EQ(all.test_domain, "probe.lab");
    EXPECT_EQ(all.uncached_zone, "zone.lab");
    EXPECT_EQ(all.probe_parallel, 3u);
    EXPECT_EQ(all.home, "/home/u");
    EXPECT_EQ(all.config_home, "/cfg");
    EXPECT_EQ(all.documents_dir, "/docs");
    EXPECT_TRUE(all.refused.empty());
}

TEST(settings, parallel_counts) {
    // The accepted range is 1 to 64, in decimal digits alone: a sign, a space or a suffix refuses
    // the text. 4294967297 is 2^32 + 1, which cut to 32 bits would read as 1, so the range has to
    // be checked before any narrowing.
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
        // 99 is outside the accepted range, so finding it afterwards shows that a refused text
        // left count untouched.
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
        std::map<std::string, std::string> given;
        if (row.value != nullptr) {
            given["VANTORO_PROBE_PARALLEL"] = row.value;
        }
        const auto read = settings::read(table(given));
        EXPECT_EQ(read.probe_parallel, row.count);
        ASSERT_EQ(read.refused.size(), row.problem ? 1u : 0u);
        if (row.problem) {
            EXPECT_EQ(read.refused[0].variable, "VANTORO_PROBE_PARALLEL");
        }
    }
}

} // namespace

TEST(settings, unicast_ipv4_literals_and_what_is_wrong_with_the_rest) {
    // The first part decides the kind: 0 is this_network, 1 and 223 pass, and 224 and 255 are
    // not_unicast_ipv4. Shape is told apart from size: a missing or extra part is not_ipv4, while
    // four parts with 256 or 1000 among them are above_255. A zero in front of another digit has
    // its own fault, so 01 is refused there. Loopback passes.
    const struct {
        const char* text;
        settings::address_fault problem;
    } cases[] = {
        {"223.5.5.5", settings::address_fault::none},
        {"127.0.0.11", settings::address_fault::none},
        {"1.0.0.1", settings::address_fault::none},
        {"223.255.255.255", settings::address_fault::none},
        {"", settings::address_fault::empty},
        {"0.0.0.0", settings::address_fault::this_network},
        {"0.1.2.3", settings::address_fault::this_network},
        {"224.0.0.1", settings::address_fault::not_unicast_ipv4},
        {"255.255.255.255", settings::address_fault::not_unicast_ipv4},
        {"1.2.3", settings::address_fault::not_ipv4},
        {"1.2.3.4.5", settings::address_fault::not_ipv4},
        {"1..3.4", settings::address_fault::not_ipv4},
        {"1.2.3.4.", settings::address_fault::not_ipv4},
        {" 1.2.3.4", settings::address_fault::not_ipv4},
        {"::1", settings::address_fault::not_ipv4},
        {"01.2.3.4", settings::address_fault::leading_zero},
        {"1.2.3.256", settings::address_fault::above_255},
        {"1.2.3.1000", settings::address_fault::above_255},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(settings::unicast_ipv4_fault(row.text), row.problem);
    }
}

TEST(settings, unicast_ipv6_literals_and_what_is_wrong_with_the_rest) {
    // A link-local address has its own fault, but with a zone such as %eth0 behind it the text is
    // not_ipv6, so the zone is never taken as part of a literal. Brackets and a second :: are
    // not_ipv6 too. Loopback passes here as it does for IPv4, and so does the full form with its
    // eight groups written out.
    const struct {
        const char* text;
        settings::address_fault problem;
    } cases[] = {
        {"2400:3200::1", settings::address_fault::none},
        {"::1", settings::address_fault::none},
        {"2001:4860:4860:0000:0000:0000:0000:8888", settings::address_fault::none},
        {"", settings::address_fault::empty},
        {"::", settings::address_fault::unspecified},
        {"ff02::fb", settings::address_fault::ipv6_multicast},
        {"fe80::1", settings::address_fault::link_local},
        {"fe80::1%eth0", settings::address_fault::not_ipv6},
        {"::ffff:8.8.8.8", settings::address_fault::ipv4_mapped},
        {"8.8.8.8", settings::address_fault::not_ipv6},
        {"2400:3200::1::2", settings::address_fault::not_ipv6},
        {"[2400:3200::1]", settings::address_fault::not_ipv6},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(settings::unicast_ipv6_fault(row.text), row.problem);
    }
    // A C string of it would end at the NUL and read "::1".
    EXPECT_EQ(settings::unicast_ipv6_fault(std::string("::1\0junk", 8)),
              settings::address_fault::not_ipv6);
}
