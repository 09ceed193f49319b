#include "ui/settings_lines.h"

#include "core/settings.h"
#include "ui/formatted_text.h"
#include "words/settings_words.h"

std::vector<std::string> refused_setting_lines(const settings::values& settings,
                                               const words::catalogue& texts) {
    std::vector<std::string> lines;
    for (const auto& refused : settings.refused) {
        const char* variable = refused.variable.c_str();
        const char* value = refused.value.c_str();
        const char* reason =
            words::name_fault_text(texts, settings::domain_name_fault(refused.value));
        if (refused.variable == "VANTORO_PROBE_PARALLEL") {
            lines.push_back(
                formatted(texts.tr("环境变量VANTORO_PROBE_PARALLEL的值'%s'不是%u到%u之间的整数，"
                                   "改为同时测速%u个DNS"),
                          value, settings::min_probe_parallel, settings::max_probe_parallel,
                          settings::default_probe_parallel));
        } else if (refused.variable == "VANTORO_TEST_DOMAIN") {
            lines.push_back(formatted(texts.tr("环境变量%s的值'%s'不是可用的域名(%s)，改用%s测速"),
                                      variable, value, reason, settings::built_in_test_domain));
        } else if (refused.variable == "VANTORO_UNCACHED_ZONE") {
            lines.push_back(
                formatted(texts.tr("环境变量%s的值'%s'不是可用的域名(%s)，改用%s测试无缓存查询"),
                          variable, value, reason, settings::built_in_uncached_zone));
        } else {
            lines.push_back(refused.problem);
        }
    }
    return lines;
}
