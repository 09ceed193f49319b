#include "core/settings.h"
#include "ui/settings_lines.h"

#include <gtest/gtest.h>

namespace {

// The settings read from the three variables of one case (null: unset).
settings::values read_with(const char* parallel, const char* domain, const char* zone) {
    return settings::read([=](const char* name) -> const char* {
        const std::string variable = name;
        return variable == "VANTORO_PROBE_PARALLEL"  ? parallel
               : variable == "VANTORO_TEST_DOMAIN"   ? domain
               : variable == "VANTORO_UNCACHED_ZONE" ? zone
                                                     : nullptr;
    });
}

TEST(settings_lines, each_refused_setting_has_one_chinese_line_naming_it_and_what_stands_in) {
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
         {"环境变量VANTORO_PROBE_PARALLEL的值'65'不是1到64之间的整数，改为同时测速32个DNS"}},
        {nullptr,
         "-edns",
         nullptr,
         {"环境变量VANTORO_TEST_DOMAIN的值'-edns'不是可用的域名(以'-'开头)，改用www.baidu."
          "com测速"}},
        {"x",
         "a..b",
         "zone.",
         {"环境变量VANTORO_PROBE_PARALLEL的值'x'不是1到64之间的整数，改为同时测速32个DNS",
          "环境变量VANTORO_TEST_DOMAIN的值'a..b'不是可用的域名(含有空标签)，改用www.baidu.com测速",
          "环境变量VANTORO_UNCACHED_ZONE的值'zone.'不是可用的域名(含有空标签)，"
          "改用baidu.com测试无缓存查询"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parallel ? c.parallel : "-") + " " +
                     (c.domain ? c.domain : "-") + " " + (c.zone ? c.zone : "-"));
        EXPECT_EQ(refused_setting_lines(read_with(c.parallel, c.domain, c.zone)), c.lines);
    }
}

TEST(settings_lines, every_reason_a_name_is_refused_for_reads_in_chinese) {
    for (const std::string& name : {std::string(), std::string("-t"), std::string("a..b"),
                                    std::string(64, 'a') + ".com", std::string(254, 'a')}) {
        SCOPED_TRACE(name.size() > 20 ? std::to_string(name.size()) + " bytes" : name);
        const std::string reason = settings::domain_name_problem(name);
        ASSERT_FALSE(reason.empty());
        const std::string shown = name_problem_in_chinese(reason);
        EXPECT_EQ(shown.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << shown;
    }
}

} // namespace
