/*
 * Turns printf-style messages and event values into finished, coloured lines and hands each to the
 * sink's `write_line`. The three log operations differ only in colour and share `write_formatted`;
 * events pass from `report` through the overridable `write_event`, which asks `words` for the
 * text. Nothing here locks `words` or `details`.
 */
#include "core/progress_log.h"

#include "core/utf8.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::string progress_log::format_line(const char* format, std::va_list args) {
    char buffer[max_line_bytes + 1];
    std::va_list copy;
    // vsnprintf uses up the list it reads, so it gets a copy and the caller's `args` stays valid.
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (written < 0) {
        return {};
    }
    // `written` is the length the whole text needed, not what was stored: 5000 for a 5000-byte
    // line, of which 4095 are in the buffer.
    std::string_view text(buffer,
                          std::min<std::size_t>(static_cast<std::size_t>(written), max_line_bytes));
    // A line of exactly 4095 bytes fits whole; only a longer one can end inside a character.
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

std::uint32_t colour_of(event_level level) {
    switch (level) {
    case event_level::info:
        return log_colour::info;
    case event_level::warning:
        return log_colour::warning;
    case event_level::error:
        return log_colour::error;
    }
    // Reached only by a value that no case names.
    return log_colour::error;
}

void progress_log::report(event_level level, progress_event::payload what) {
    write_event(progress_event{level, std::move(what)});
}

void progress_log::write_event(const progress_event& event) {
    if (words == nullptr) {
        // A sink nobody gave words is a programming slip; the event still
        // leaves a line rather than vanishing.
        write_line("(event without words)", colour_of(event.level));
        return;
    }
    write_line(words->sentence(event), colour_of(event.level));
    if (details && !event.detail().empty()) {
        write_line(words->detail_line(event.detail()), colour_of(event.level));
    }
}
