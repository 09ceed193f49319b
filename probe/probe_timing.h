#pragma once

#include <cstdint>
#include <functional>

// What may end a pause early. `wake_descriptor` (-1: none) becomes readable
// when `stop_requested` should be asked again; the pause polls it and asks.
// A predicate that answers false must leave the descriptor unreadable again
// (drain it), or the pause would wake at once over and over.
struct pause_stop {
    int wake_descriptor = -1;
    std::function<bool()> stop_requested;
};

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
    // Pauses `milliseconds`, or returns as soon as `stop.stop_requested`
    // answers true: at the start, and whenever the wake descriptor is readable.
    virtual void sleep_ms(std::uint32_t milliseconds, const pause_stop& stop) = 0;
};

// std::chrono::steady_clock and a real pause in one wait on the wake descriptor.
probe_timing& system_probe_timing();

// The timing a request names, or the system's when it names none (null).
inline probe_timing& timing_or_system(probe_timing* timing) {
    return timing != nullptr ? *timing : system_probe_timing();
}
