/*
 * Turns printf-style calls into finished lines for a sink. Each public operation opens its own
 * argument list, adds its level's colour and goes through write_formatted() to format_line(),
 * whose result the sink's write_line() receives. No state is kept between calls.
 */
#include "core/progress_log.h"

#include "core/utf8.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::string progress_log::format_line(const char* format, std::va_list args) {
    char buffer[max_line_bytes + 1];
    std::va_list copy;
    // vsnprintf uses up the list it reads, so it gets a copy.
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (written < 0) {
        return {};
    }
    // `written` is the full length wanted, not the length stored: 5000 is capped to 4095 here, and
    // only such a cut line is trimmed to whole characters.
    std::string_view text(buffer,
                          std::min<std::size_t>(static_cast<std::size_t>(written), max_line_bytes));
    if (static_cast<std::size_t>(written) > max_line_bytes) {
        text = text.substr(0, utf8_whole_characters_length(text));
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
