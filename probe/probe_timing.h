#pragma once

#include <cstdint>
#include <functional>

// The clock and the pause of a request. The engine reads the clock right
// before it sends and right after it receives; tests replace both to pin the
// arithmetic without waiting for real seconds. One object may serve runs on
// several threads at once, so an implementation shared that way must be
// thread-safe (the system's is).
class probe_timing {
public:
    virtual ~probe_timing() = default;
    // Nanoseconds of a monotonic clock.
    virtual std::int64_t now_ns() = 0;
    // Pauses `milliseconds`, or returns early once `stop_requested` answers
    // true; a real pause asks it at least every few tens of milliseconds.
    virtual void sleep_ms(std::uint32_t milliseconds,
                          const std::function<bool()>& stop_requested) = 0;
};

// How long a pause, or a wait for an answer, lasts before it asks again
// whether to stop: short enough that a stop request ends a run promptly.
inline constexpr std::uint32_t stop_check_ms = 20;

// The monotonic clock of the system and a real sleep.
probe_timing& system_probe_timing();

// The timing runs start with: the system's unless a test installed its own
// with `set_probe_timing` (nullptr returns to the system's). Install it
// before runs start, not during one.
probe_timing& current_probe_timing();
void set_probe_timing(probe_timing* timing);
