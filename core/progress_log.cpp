#include "core/progress_log.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops an incomplete UTF-8 sequence left at the end by the byte cut, so that
// a shortened line never ends in half a character.
std::size_t whole_character_length(std::string_view text) {
    std::size_t end = text.size();
    std::size_t back = 0;
    while (back < 4 && back < end && is_continuation_byte(text[end - 1 - back])) {
        ++back;
    }
    if (back == end) {
        return end;
    }
    const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
    std::size_t expected = 1;
    if ((lead & 0xE0) == 0xC0) {
        expected = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        expected = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        expected = 4;
    }
    if (lead >= 0x80 && back + 1 < expected) {
        return end - 1 - back;
    }
    return end;
}

} // namespace

std::string progress_log::format_line(const char* format, std::va_list args) {
    char buffer[max_line_bytes + 1];
    std::va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (written < 0) {
        return {};
    }
    std::string_view text(buffer, std::min<std::size_t>(static_cast<std::size_t>(written),
                                                        max_line_bytes));
    if (static_cast<std::size_t>(written) > max_line_bytes) {
        text = text.substr(0, whole_character_length(text));
    }
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    return std::string(text);
}

void progress_log::write_formatted(std::uint32_t colour, const char* format, std::va_list args) {
    write_line(format_line(format, args), colour);
}

void progress_log::log_info(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    write_formatted(log_colour::info, format, args);
    va_end(args);
}

void progress_log::log_warning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    write_formatted(log_colour::warning, format, args);
    va_end(args);
}

void progress_log::log_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    write_formatted(log_colour::error, format, args);
    va_end(args);
}
