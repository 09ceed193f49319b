#pragma once

#include "probe/probe_timing.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

// Collects what the process writes to its standard error while it lives: the
// engine prints nothing, and a line there would mix with a console's.
class stderr_capture {
public:
    stderr_capture() : file(std::tmpfile()) {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file), STDERR_FILENO);
    }
    ~stderr_capture() {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::fclose(file);
    }
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;

    std::string text() {
        std::fflush(stderr);
        std::string written;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) {
            written.push_back(static_cast<char>(c));
        }
        return written;
    }

private:
    std::FILE* file = nullptr;
    int saved = -1;
};

// The real clock with recorded, skipped pauses; or, when given readings, a
// clock that returns them in turn (the last one repeats).
class scripted_timing final : public probe_timing {
public:
    scripted_timing() = default;
    explicit scripted_timing(std::vector<std::int64_t> readings_ns)
        : readings(std::move(readings_ns)) {}
    scripted_timing(const scripted_timing&) = delete;
    scripted_timing& operator=(const scripted_timing&) = delete;

    std::int64_t now_ns() override {
        if (readings.empty()) {
            return system_probe_timing().now_ns();
        }
        const auto value = readings[std::min(next, readings.size() - 1)];
        ++next;
        return value;
    }
    void sleep_ms(std::uint32_t milliseconds, const pause_stop&) override {
        sleeps.push_back(milliseconds);
    }

    std::vector<std::uint32_t> sleeps;

private:
    std::vector<std::int64_t> readings;
    std::size_t next = 0;
};

// Asks `condition` every millisecond until it holds or `limit` has passed;
// false then, so that a test fails with its message instead of hanging.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts how often `needle` occurs in `text`.
inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// `head` with `tail` after it: a SOCKS header before an answer, options after options.
inline std::vector<std::uint8_t> joined(std::vector<std::uint8_t> head,
                                        const std::vector<std::uint8_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The lines of `text` that start with one of `prefixes`, in their order: the
// lines a test pins, without the banner and statistics around them.
inline std::vector<std::string>
lines_starting_with(const std::string& text, std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        for (const auto prefix : prefixes) {
            if (line.starts_with(prefix)) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}
