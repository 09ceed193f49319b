#pragma once

#include "core/progress_log.h"

#include <cstddef>
#include <cstdio>
#include <mutex>

// Writes each progress line to a stdio stream, one line per call. With
// colour on, the line is wrapped in the 24-bit ANSI colour of its level, so
// a terminal shows it as the window would; without, the text is plain.
class console_log final : public progress_log {
public:
    // Colour is on when `stream` is a terminal.
    explicit console_log(std::FILE* stream);
    console_log(std::FILE* stream, bool colour);

    // A status line (a progress bar) kept below the log lines on a
    // terminal: every line clears it, is written, and brings it back. An
    // empty text removes it. Ignored unless the stream is a terminal, so
    // that pipes and files get the log lines alone. The text is cut to the
    // terminal's width, less one column, so that it never wraps.
    void show_status(std::string text);

    // The terminal's width in columns as it is now, 0 when the stream is no
    // terminal or does not say.
    std::size_t columns() const;

protected:
    void write_line(std::string text, std::uint32_t colour) override;

private:
    void draw_status();
    void erase_status();

    std::FILE* stream;
    bool coloured;
    bool terminal;
    std::string status;
    std::mutex mutex;
};
