#include "core/tls_name.h"

namespace {

constexpr std::size_t longest_name = 253;
constexpr std::size_t longest_label = 63;

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Why one label (never empty) is not a host name's label.
std::string label_problem(std::string_view label) {
    if (label.size() > longest_label) {
        return "有标签超过63字节";
    }
    for (const char c : label) {
        if (c == '*') {
            return "含有通配符'*'";
        }
        if (c == '_') {
            return "含有下划线";
        }
        if (!is_letter_or_digit(c) && c != '-') {
            return "含有字母、数字、'-'和'.'以外的字符";
        }
    }
    if (label.front() == '-' || label.back() == '-') {
        return "有标签以'-'开头或结尾";
    }
    return {};
}

} // namespace

std::string tls_name_problem(std::string_view name) {
    if (name.empty()) {
        return "名称为空";
    }
    if (name.size() > longest_name) {
        return "名称超过253字节";
    }
    std::string_view last;
    for (std::size_t start = 0;;) {
        const auto dot = name.find('.', start);
        const auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                            : dot - start);
        if (label.empty()) {
            return "有空标签";
        }
        if (auto problem = label_problem(label); !problem.empty()) {
            return problem;
        }
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (last.find_first_not_of("0123456789") == std::string_view::npos) {
        return "最后一个标签全是数字（IP地址不是TLS名称）";
    }
    return {};
}
