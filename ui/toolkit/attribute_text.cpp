/*
 * Turns the text of skin attributes into numbers, flags, sizes, rectangles and key/value pairs.
 * Sizes and rectangles are cut at their commas by one template, which hands each piece to
 * parse_int, so the range limit and the trimming of spaces hold for them too. The readers keep no
 * state, and one bad piece makes the whole value fail.
 */
#include "ui/toolkit/attribute_text.h"

#include <array>
#include <charconv>

namespace toolkit {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits on commas into exactly `count` integers.
template <std::size_t count>
std::optional<std::array<int, count>> parse_ints(std::string_view text) {
    std::array<int, count> out{};
    for (std::size_t i = 0; i < count; ++i) {
        auto comma = text.find(',');
        bool last = i + 1 == count;
        // A comma must follow every number but the last. For two numbers, "1" fails on the first
        // round and "1,2,3" on the second.
        if (last != (comma == std::string_view::npos)) {
            return std::nullopt;
        }
        auto value = parse_int(text.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        out[i] = *value;
        text = last ? std::string_view{} : text.substr(comma + 1);
    }
    return out;
}

} // namespace

std::optional<int> parse_int(std::string_view text) {
    text = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared to refuse
    // "12px". Too many digits are reported through `ec`. A leading "+" is refused.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Sizes beyond this are nonsense for a window and would overflow sums.
    if (value < -100000 || value > 100000) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> parse_bool(std::string_view text) {
    text = trim(text);
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<extent> parse_extent(std::string_view text) {
    auto v = parse_ints<2>(text);
    // A size cannot be negative, while parse_rect lets negative edges through.
    if (!v || (*v)[0] < 0 || (*v)[1] < 0) {
        return std::nullopt;
    }
    return extent{(*v)[0], (*v)[1]};
}

std::optional<rect> parse_rect(std::string_view text) {
    auto v = parse_ints<4>(text);
    if (!v) {
        return std::nullopt;
    }
    return rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

std::optional<std::vector<std::pair<std::string, std::string>>> parse_pairs(std::string_view text,
                                                                            char quote) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            return pairs;
        }
        std::size_t eq = text.find('=', i);
        // The quote must follow the equals sign directly, so a space between them is malformed.
        if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != quote) {
            return std::nullopt;
        }
        std::string_view key = trim(text.substr(i, eq - i));
        std::size_t close = text.find(quote, eq + 2);
        if (key.empty() || close == std::string_view::npos) {
            return std::nullopt;
        }
        // For `file='a.png'` the equals sign is at 4 and the closing quote at 11, which gives the
        // 5 characters from 6. The value is not trimmed and has no escape for the quote. Repeated
        // keys are all kept, in order.
        pairs.emplace_back(std::string(key), std::string(text.substr(eq + 2, close - eq - 2)));
        i = close + 1;
    }
}

} // namespace toolkit
