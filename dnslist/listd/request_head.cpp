#include "dnslist/listd/request_head.h"

#include <algorithm>
#include <cctype>

namespace {

request_head malformed(int status) {
    request_head head;
    head.outcome = request_head::state::malformed;
    head.status = status;
    return head;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// True when the comma-separated header value holds `token`.
bool lists_token(std::string_view value, std::string_view token) {
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (equals_ignoring_case(trimmed(value.substr(start, comma - start)), token)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

request_head parse_request_head(std::string_view buffer, std::size_t max_length) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return buffer.size() > max_length ? malformed(431) : request_head{};
    }
    if (end + 4 > max_length) {
        return malformed(431);
    }
    const std::string_view head_text = buffer.substr(0, end + 2);

    const std::size_t line_end = head_text.find("\r\n");
    const std::string_view line = head_text.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space =
        first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos ||
        line.find(' ', second_space + 1) != std::string_view::npos) {
        return malformed(400);
    }
    request_head head;
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
    const std::string_view version = line.substr(second_space + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), is_token_char) ||
        target.empty() || target.front() != '/' ||
        std::any_of(target.begin(), target.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return malformed(400);
    }
    if (version == "HTTP/1.1") {
        head.keep_alive = true;
    } else if (version != "HTTP/1.0") {
        return version.starts_with("HTTP/") ? malformed(505) : malformed(400);
    }

    for (std::size_t start = line_end + 2; start < head_text.size();) {
        const std::size_t field_end = head_text.find("\r\n", start);
        const std::string_view field = head_text.substr(start, field_end - start);
        start = field_end + 2;
        const std::size_t colon = field.find(':');
        // No folded lines, no nameless fields, no space before the colon.
        if (colon == std::string_view::npos || colon == 0 ||
            !std::all_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(colon),
                         is_token_char)) {
            return malformed(400);
        }
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trimmed(field.substr(colon + 1));
        if (equals_ignoring_case(name, "Connection")) {
            if (lists_token(value, "close")) {
                head.keep_alive = false;
            } else if (lists_token(value, "keep-alive")) {
                head.keep_alive = true;
            }
        } else if (equals_ignoring_case(name, "Transfer-Encoding") ||
                   (equals_ignoring_case(name, "Content-Length") && value != "0")) {
            return malformed(501);
        }
    }
    head.outcome = request_head::state::complete;
    head.length = end + 4;
    head.method = std::string(method);
    head.path = std::string(target.substr(0, target.find('?')));
    return head;
}
