#pragma once

#include "core/progress_event.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Colours of the three kinds of progress line (ARGB).
namespace log_colour {
inline constexpr std::uint32_t info = 0xFF1A86D2;
inline constexpr std::uint32_t warning = 0xFFFFB700;
inline constexpr std::uint32_t error = 0xFFFF0000;
} // namespace log_colour

// Where every step of every operation reports itself. The workflows and the
// layers below them write through this interface and never learn whether the
// lines end up in the window, on a terminal or in a test's recorder.
//
// The log operations may be called from any thread at once: formatting uses
// only the caller's stack, and `write_line` must be safe to call concurrently.
class progress_log {
public:
    virtual ~progress_log() = default;

    // printf-style formats in UTF-8. A line longer than `max_line_bytes` is cut
    // at the last whole character within that many bytes.
    void log_info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Reports what happened as a value; the sink's words make the line.
    void report(event_level level, progress_event::payload what);

    // The words that turn events into lines: set by the front end before
    // the first event, and living as long as the log.
    void speak_with(const event_words& words_) { words = &words_; }
    // Whether an event's raw detail gets a line of its own below its
    // sentence (the CLI's --verbose, the window's details line).
    void show_details(bool shown) { details = shown; }

    static constexpr std::size_t max_line_bytes = 4095;

    // Formats one line exactly as the log operations do; exposed for sinks and tests.
    static std::string format_line(const char* format, std::va_list args)
        __attribute__((format(printf, 1, 0)));

protected:
    // Receives one finished line on the writer's thread. Must not block on the
    // UI thread: a window sink posts the line and returns.
    virtual void write_line(std::string text, std::uint32_t colour) = 0;

    // Receives one event on the reporter's thread, with the same rule as
    // `write_line`. By default it is worded and written as lines; a sink
    // that keeps the values (a test's recorder) may keep them as well.
    virtual void write_event(const progress_event& event);

private:
    void write_formatted(std::uint32_t colour, const char* format, std::va_list args)
        __attribute__((format(printf, 3, 0)));

    const event_words* words = nullptr;
    bool details = false;
};

std::uint32_t colour_of(event_level level);

// A log that keeps nothing: for a step whose failure the caller reports in a
// line of its own, and for benches.
class discarding_log final : public progress_log {
protected:
    void write_line(std::string, std::uint32_t) override {}
    void write_event(const progress_event&) override {}
};
