#include "core/console_log.h"

#include "core/terminal_text.h"

#include <unistd.h>

console_log::console_log(std::FILE* stream_) : console_log(stream_, isatty(fileno(stream_)) == 1) {}

console_log::console_log(std::FILE* stream_, bool colour)
    : stream(stream_), coloured(colour), terminal(isatty(fileno(stream_)) == 1) {}

void console_log::show_status(std::string text) {
    if (!terminal) {
        return;
    }
    std::lock_guard lock(mutex);
    status = escape_for_terminal(text);
    draw_status();
}

// Replaces whatever the cursor's line holds with the status, leaving the
// cursor on that line, so that the next log line overwrites it.
void console_log::draw_status() {
    std::fprintf(stream, "\r\x1b[K%s", status.c_str());
    std::fflush(stream);
}

void console_log::write_line(std::string text, std::uint32_t colour) {
    // Lines carry list strings and adapter names from outside; the terminal
    // must never act on them, and a pipe must get one line per call.
    text = escape_for_terminal(text);
    std::lock_guard lock(mutex);
    if (!status.empty()) {
        std::fputs("\r\x1b[K", stream);
    }
    if (coloured) {
        std::fprintf(stream, "\x1b[38;2;%u;%u;%um%s\x1b[0m\n", (colour >> 16) & 0xFFu,
                     (colour >> 8) & 0xFFu, colour & 0xFFu, text.c_str());
    } else {
        std::fprintf(stream, "%s\n", text.c_str());
    }
    if (!status.empty()) {
        draw_status();
    }
    std::fflush(stream);
}
