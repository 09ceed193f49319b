/*
 * Gives settings::read a made-up environment and checks, word for word, the lines
 * refused_setting_lines makes from the values it returns. The lookup is a lambda, so the process's
 * real settings cannot change a result. One test uses the default wording, the other passes the
 * harness's English catalogue.
 */
#include "core/settings.h"
#include "ui/settings_lines.h"
#include "ui/tests/window_harness.h"

#include <cstdlib>
#include <gtest/gtest.h>

using window_testing::english_catalogue;

namespace {

// The settings read from the three variables of one case (null: unset).
settings::values read_with(const char* parallel, const char* domain, const char* zone) {
    // A name other than these three reads as unset, just as a null argument does.
    return settings::read([=](const char* name) -> const char* {
        const std::string variable = name;
        return variable == "VANTORO_PROBE_PARALLEL"  ? parallel
               : variable == "VANTORO_TEST_DOMAIN"   ? domain
               : variable == "VANTORO_UNCACHED_ZONE" ? zone
                                                     : nullptr;
    });
}

TEST(settings_lines, each_refused_setting_has_one_chinese_line_naming_it_and_what_stands_in) {
    // Whole vectors are compared, so an extra line or a different order (parallel, domain, zone)
    // fails too. 65 is the first value above the accepted range, and the dot ending "zone." counts
    // as an empty label.
    const struct {
        const char* parallel;
        const char* domain;
        const char* zone;
        std::vector<std::string> lines;
    } cases[] = {
        {nullptr, nullptr, nullptr, {}},
        {"8", "probe.lab", "lab", {}},
        {"65",
         nullptr,
         nullptr,
         {"环境变量VANTORO_PROBE_PARALLEL的值'65'不是1到64之间的整数，改为同时测速48个DNS"}},
        {nullptr,
         "-edns",
         nullptr,
         {"环境变量VANTORO_TEST_DOMAIN的值'-edns'不是可用的域名(以'-'开头)，改用www.baidu."
          "com测速"}},
        {"x",
         "a..b",
         "zone.",
         {"环境变量VANTORO_PROBE_PARALLEL的值'x'不是1到64之间的整数，改为同时测速48个DNS",
          "环境变量VANTORO_TEST_DOMAIN的值'a..b'不是可用的域名(含有空标签)，改用www.baidu.com测速",
          "环境变量VANTORO_UNCACHED_ZONE的值'zone.'不是可用的域名(含有空标签)，"
          "改用baidu.com测试无缓存查询"}},
    };
    for (const auto& c : cases) {
        // Null is shown as "-", since building a std::string from a null pointer is undefined.
        SCOPED_TRACE(std::string(c.parallel ? c.parallel : "-") + " " +
                     (c.domain ? c.domain : "-") + " " + (c.zone ? c.zone : "-"));
        EXPECT_EQ(refused_setting_lines(read_with(c.parallel, c.domain, c.zone)), c.lines);
    }
}

// The same lines in English, from the catalogue.
TEST(settings_lines, read_in_english_under_an_english_catalogue) {
    // "-zone" gives the zone its leading-hyphen reason, which the cases above try only on the
    // domain.
    const words::catalogue& english = english_catalogue();
    EXPECT_EQ(refused_setting_lines(read_with("x", "a..b", "-zone"), english),
              (std::vector<std::string>{
                  "VANTORO_PROBE_PARALLEL 'x' is not a whole number from 1 to 64; probing 48 "
                  "resolvers at once",
                  "VANTORO_TEST_DOMAIN 'a..b' is not a usable DNS name (it has an empty label); "
                  "probing with www.baidu.com instead",
                  "VANTORO_UNCACHED_ZONE '-zone' is not a usable DNS name (it starts with '-'); "
                  "testing uncached lookups under baidu.com instead"}));
}

} // namespace
