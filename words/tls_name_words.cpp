/*
 * Turns a TLS name fault into its text in the given catalogue, and reads a fault back from the
 * number an event value holds. The Chinese strings are the lookup keys, so rewording one here
 * means changing the catalogues with it.
 */
#include "words/event_words.h"

namespace words {

std::string reason_text(const catalogue& texts, tls_name_fault fault) {
    switch (fault) {
    case tls_name_fault::none:
        return {};
    case tls_name_fault::empty:
        return texts.tr("名称为空");
    case tls_name_fault::too_long:
        return texts.tr("名称超过253字节");
    case tls_name_fault::empty_label:
        return texts.tr("有空标签");
    case tls_name_fault::label_too_long:
        return texts.tr("有标签超过63字节");
    case tls_name_fault::wildcard:
        return texts.tr("含有通配符'*'");
    case tls_name_fault::underscore:
        return texts.tr("含有下划线");
    case tls_name_fault::bad_character:
        return texts.tr("含有字母、数字、'-'和'.'以外的字符");
    case tls_name_fault::hyphen_at_edge:
        return texts.tr("有标签以'-'开头或结尾");
    case tls_name_fault::numeric_last_label:
        return texts.tr("最后一个标签全是数字（IP地址不是TLS名称）");
    }
    return {};
}

tls_name_fault tls_name_fault_value(const event_value& value) {
    // Stays 64 bits wide until the range is checked: cut to 32 bits first, 4294967297 would become
    // 1 and pass as a real fault.
    const std::int64_t whole = value.whole();
    // A number outside the enum reads as no fault: an empty bracket, never a
    // value the switch above does not know.
    if (whole < 0 || whole > static_cast<std::int64_t>(tls_name_fault::last_kind)) {
        return tls_name_fault::none;
    }
    return static_cast<tls_name_fault>(whole);
}

} // namespace words
