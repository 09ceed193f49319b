#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of the monotonic clock, truncated to 32 bits. Durations are
// differences of two readings taken modulo 2^32, so a wrap costs nothing.
inline std::uint32_t tick_count() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
