#pragma once

#include <cstdint>

// The clock and the pause of a request. The engine reads the clock right
// before it sends and right after it receives; tests replace both to pin the
// arithmetic without waiting for real seconds.
class probe_timing {
public:
    virtual ~probe_timing() = default;
    // Nanoseconds of a monotonic clock.
    virtual std::int64_t now_ns() = 0;
    virtual void sleep_ms(std::uint32_t milliseconds) = 0;
};

// The monotonic clock of the system and a real sleep.
probe_timing& system_probe_timing();

// The timing in use; `set_probe_timing(nullptr)` returns to the system's.
probe_timing& current_probe_timing();
void set_probe_timing(probe_timing* timing);
