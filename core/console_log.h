#pragma once

#include "core/progress_log.h"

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

protected:
    void write_line(std::string text, std::uint32_t colour) override;

private:
    std::FILE* stream;
    bool coloured;
    std::mutex mutex;
};
