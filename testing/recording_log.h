/*
 * Stores the lines given to write_line() in memory under one mutex, so one thread can log while
 * another compares. The readers return copies made under the lock, which stay valid when more
 * lines arrive or clear() runs.
 */
#pragma once

#include "core/progress_log.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// A progress log that keeps every line with its colour, for tests to compare.
class recording_log final : public progress_log {
public:
    struct line {
        // Equality covers both fields, so the same text in another colour is a different line.
        std::string text;
        std::uint32_t colour;
        bool operator==(const line&) const = default;
    };

    std::vector<line> lines() const {
        std::lock_guard lock(mutex);
        return recorded;
    }

    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex);
        std::vector<std::string> result;
        for (const auto& l : recorded) {
            result.push_back(l.text);
        }
        return result;
    }

    void clear() {
        std::lock_guard lock(mutex);
        recorded.clear();
    }

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        std::lock_guard lock(mutex);
        recorded.push_back({std::move(text), colour});
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<line> recorded;
};

// Lets gtest print a line readably when an expectation fails.
inline void PrintTo(const recording_log::line& l, std::ostream* os) {
    // Eight hex digits and the final null need nine bytes.
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08X", l.colour);
    *os << "{\"" << l.text << "\", 0x" << colour << "}";
}
