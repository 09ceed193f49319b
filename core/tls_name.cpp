/*
 * Decides whether a string can serve as a host name and words the verdict. tls_name_fault_of
 * checks the whole name first, then walks it from the left, handing the text between dots to
 * label_fault, and returns at the first fault. The last label gets one more check after the walk.
 * Nothing is stored between calls.
 */
#include "core/tls_name.h"

namespace {

constexpr std::size_t longest_name = 253;
constexpr std::size_t longest_label = 63;

// Plain range comparisons keep the result independent of the locale, and bytes outside ASCII fail
// them whether char is signed or not.
bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Why one label (never empty) is not a host name's label.
tls_name_fault label_fault(std::string_view label) {
    if (label.size() > longest_label) {
        return tls_name_fault::label_too_long;
    }
    // The leftmost offending character decides the fault: "a_*" gives underscore, "*_" gives
    // wildcard.
    for (const char c : label) {
        if (c == '*') {
            return tls_name_fault::wildcard;
        }
        if (c == '_') {
            return tls_name_fault::underscore;
        }
        if (!is_letter_or_digit(c) && c != '-') {
            return tls_name_fault::bad_character;
        }
    }
    // front() and back() need a non-empty label, which the caller ensures by returning empty_label
    // first.
    if (label.front() == '-' || label.back() == '-') {
        return tls_name_fault::hyphen_at_edge;
    }
    return tls_name_fault::none;
}

} // namespace

tls_name_fault tls_name_fault_of(std::string_view name) {
    if (name.empty()) {
        return tls_name_fault::empty;
    }
    if (name.size() > longest_name) {
        return tls_name_fault::too_long;
    }
    std::string_view last;
    for (std::size_t start = 0;;) {
        const auto dot = name.find('.', start);
        const auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                            : dot - start);
        if (label.empty()) {
            return tls_name_fault::empty_label;
        }
        if (const auto fault = label_fault(label); fault != tls_name_fault::none) {
            return fault;
        }
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        // After a trailing dot, start equals name.size(), where substr still yields an empty view:
        // "a." ends as empty_label on the second round.
        start = dot + 1;
    }
    if (last.find_first_not_of("0123456789") == std::string_view::npos) {
        return tls_name_fault::numeric_last_label;
    }
    return tls_name_fault::none;
}

const char* tls_name_fault_detail(tls_name_fault fault) {
    switch (fault) {
    case tls_name_fault::none:
        return "";
    case tls_name_fault::empty:
        return "the name is empty";
    case tls_name_fault::too_long:
        return "the name is longer than 253 bytes";
    case tls_name_fault::empty_label:
        return "the name has an empty label";
    case tls_name_fault::label_too_long:
        return "a label is longer than 63 bytes";
    case tls_name_fault::wildcard:
        return "the name holds the wildcard '*'";
    case tls_name_fault::underscore:
        return "the name holds an underscore";
    case tls_name_fault::bad_character:
        return "the name holds a character other than a letter, a digit, '-' and '.'";
    case tls_name_fault::hyphen_at_edge:
        return "a label starts or ends with '-'";
    case tls_name_fault::numeric_last_label:
        return "the last label is all digits (an IP address is not a TLS name)";
    }
    // Reached only by a value that matches no case above.
    return "the name is not a host name";
}
