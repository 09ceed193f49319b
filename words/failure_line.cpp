#include "words/failure_line.h"

#include "words/result_text.h"

#include <cstdio>

namespace words {
namespace {

struct step_texts {
    const char* bare;
    const char* with_reason;
};

// Literal formats, so that the compiler checks each translation's conversions
// against its seed text.
step_texts texts_of(const catalogue& texts, failed_step step) {
    switch (step) {
    case failed_step::auto_optimise:
        return {texts.tr("自动优化DNS失败"), texts.tr("自动优化DNS失败-->[%s]")};
    case failed_step::freshen_dns:
        return {texts.tr("刷新DNS失败"), texts.tr("刷新DNS失败-->[%s]")};
    case failed_step::freshen_adapter:
        return {texts.tr("刷新网卡失败"), texts.tr("刷新网卡失败-->[%s]")};
    case failed_step::switch_dns:
        return {texts.tr("切换网卡DNS失败"), texts.tr("切换网卡DNS失败-->[%s]")};
    case failed_step::restore_dns:
        return {texts.tr("还原网卡DNS失败"), texts.tr("还原网卡DNS失败-->[%s]")};
    }
    return {texts.tr("自动优化DNS失败"), texts.tr("自动优化DNS失败-->[%s]")};
}

} // namespace

std::string failure_line(const catalogue& texts, failed_step step, result_code code) {
    const step_texts line = texts_of(texts, step);
    const char* reason = result_text(texts, code);
    if (code == result_code::switch_adapter_dns_failed || std::string(reason) == line.bare) {
        return line.bare;
    }
    // The translated formats hold one %s each; msgfmt --check holds them to it.
    const int size = std::snprintf(nullptr, 0, line.with_reason, reason);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, line.with_reason, reason);
    return text;
}

} // namespace words
