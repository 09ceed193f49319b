#include "ui/settings_lines.h"

#include "core/settings.h"

#include <string_view>

namespace {

std::string refused_name_line(const std::string& variable, const std::string& value,
                              const char* built_in) {
    return "环境变量" + variable + "的值'" + value + "'不是可用的域名(" +
           name_problem_in_chinese(settings::domain_name_problem(value)) + ")，改用" + built_in;
}

} // namespace

std::string name_problem_in_chinese(const std::string& reason) {
    static constexpr std::pair<std::string_view, const char*> known[] = {
        {"the name is empty", "域名为空"},
        {"the name starts with '-'", "以'-'开头"},
        {"the name is longer than 253 bytes", "超过253字节"},
        {"the name has an empty label", "含有空标签"},
        {"a label is longer than 63 bytes", "有标签超过63字节"},
    };
    for (const auto& [english, chinese] : known) {
        if (reason == english) {
            return chinese;
        }
    }
    return reason;
}

std::vector<std::string> refused_setting_lines(const settings::values& settings) {
    std::vector<std::string> lines;
    for (const auto& refused : settings.refused) {
        if (refused.variable == "VANTORO_PROBE_PARALLEL") {
            lines.push_back("环境变量VANTORO_PROBE_PARALLEL的值'" + refused.value + "'不是" +
                            std::to_string(settings::min_probe_parallel) + "到" +
                            std::to_string(settings::max_probe_parallel) +
                            "之间的整数，改为同时测速" +
                            std::to_string(settings::default_probe_parallel) + "个DNS");
        } else if (refused.variable == "VANTORO_TEST_DOMAIN") {
            lines.push_back(
                refused_name_line(refused.variable, refused.value, settings::built_in_test_domain) +
                "测速");
        } else if (refused.variable == "VANTORO_UNCACHED_ZONE") {
            lines.push_back(refused_name_line(refused.variable, refused.value,
                                              settings::built_in_uncached_zone) +
                            "测试无缓存查询");
        } else {
            lines.push_back(refused.problem);
        }
    }
    return lines;
}
