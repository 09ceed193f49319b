#include "core/console_log.h"

#include "core/terminal_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

console_log::console_log(std::FILE* stream_) : console_log(stream_, isatty(fileno(stream_)) == 1) {}

console_log::console_log(std::FILE* stream_, bool colour)
    : stream(stream_), coloured(colour), terminal(isatty(fileno(stream_)) == 1) {}

std::size_t console_log::columns() const {
    winsize size{};
    if (!terminal || ::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

void console_log::show_status(std::string text) {
    if (!terminal) {
        return;
    }
    std::lock_guard lock(mutex);
    const bool shown = !status.empty();
    status = escape_for_terminal(text);
    if (const auto width = columns(); width > 1) {
        status = std::string(fit_to_columns(status, width - 1));
    }
    if (status.empty()) {
        if (shown) {
            erase_status();
            std::fflush(stream);
        }
        return;
    }
    draw_status();
}

// The cursor rests at the start of the status line, not at its end: when a
// terminal that reflows its lines is made narrower, the line may now take
// two rows, and erasing to the end of the screen from its start takes both
// away, where erasing the cursor's row would leave a piece of it above.
void console_log::erase_status() {
    std::fputs("\r\x1b[J", stream);
}

void console_log::draw_status() {
    erase_status();
    std::fprintf(stream, "%s\r", status.c_str());
    std::fflush(stream);
}

void console_log::write_line(std::string text, std::uint32_t colour) {
    // Lines carry list strings and adapter names from outside; the terminal
    // must never act on them, and a pipe must get one line per call.
    text = escape_for_terminal(text);
    std::lock_guard lock(mutex);
    if (!status.empty()) {
        erase_status();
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
