#pragma once

#include "probe/probe_config.h"
#include "probe/probe_output.h"
#include "probe/probe_run.h"
#include "probe/probe_timing.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Collects everything the engine prints to its console while it lives.
class console_capture {
public:
    console_capture() {
        stream = open_memstream(&buffer, &size);
        set_probe_console(stream);
    }
    ~console_capture() {
        set_probe_console(nullptr);
        std::fclose(stream);
        std::free(buffer);
    }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string text() {
        std::fflush(stream);
        return std::string(buffer, size);
    }

private:
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = nullptr;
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

// One run as the console program makes it, on the process's console and
// `timing`, into a record the test keeps to read afterwards.
inline int run_test_probe(probe_config& config, const std::vector<std::string>& arguments,
                          probe_timing& timing = system_probe_timing()) {
    config.console = probe_console();
    config.timing = &timing;
    return run_probe(config, arguments);
}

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
