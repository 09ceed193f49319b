#include "probe/probe_timing.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <poll.h>

namespace {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

timespec timespec_of(std::int64_t ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

class system_timing final : public probe_timing {
public:
    std::int64_t now_ns() override { return steady_ns(); }

    void sleep_ms(std::uint32_t milliseconds, const pause_stop& stop) override {
        // The pause ends at an absolute time, so that a wake-up that does not
        // stop it (Ctrl-Break prints the statistics and the run goes on) does
        // not make it longer.
        const std::int64_t end = steady_ns() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
        for (;;) {
            if (stop.stop_requested && stop.stop_requested()) {
                return;
            }
            const std::int64_t left = end - steady_ns();
            if (left <= 0) {
                return;
            }
            if (stop.wake_descriptor < 0) {
                // steady_clock is CLOCK_MONOTONIC on Linux.
                const timespec until = timespec_of(end);
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
                }
                return;
            }
            pollfd wake{stop.wake_descriptor, POLLIN, 0};
            const timespec wait = timespec_of(left);
            // Readable, elapsed or interrupted: the loop asks and measures again.
            ::ppoll(&wake, 1, &wait, nullptr);
        }
    }
};

} // namespace

probe_timing& system_probe_timing() {
    static system_timing timing;
    return timing;
}
