#pragma once

#include "core/progress_log.h"
#include "words/event_words.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// A progress log that keeps every line with its colour, and every event as
// its value, for tests to compare. Events are worded in the seed's texts.
class recording_log final : public progress_log {
public:
    recording_log() { speak_with(words::seed_words()); }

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

    std::vector<progress_event> events() const {
        std::lock_guard lock(mutex);
        return reported;
    }

    void clear() {
        std::lock_guard lock(mutex);
        recorded.clear();
        reported.clear();
    }

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        std::lock_guard lock(mutex);
        recorded.push_back({std::move(text), colour});
    }

    void write_event(const progress_event& event) override {
        {
            std::lock_guard lock(mutex);
            reported.push_back(event);
        }
        progress_log::write_event(event);
    }

private:
    mutable std::mutex mutex;
    std::vector<line> recorded;
    std::vector<progress_event> reported;
};

// Lets gtest print a line readably when an expectation fails.
inline void PrintTo(const recording_log::line& l, std::ostream* os) {
    // Eight hex digits and the final null need nine bytes.
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08X", l.colour);
    *os << "{\"" << l.text << "\", 0x" << colour << "}";
}
