#include "probe/probe_timing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class system_timing final : public probe_timing {
public:
    std::int64_t now_ns() override { return monotonic_ns(); }

    void sleep_ms(std::uint32_t milliseconds,
                  const std::function<bool()>& stop_requested) override {
        // Slices end at absolute times, so that the pause as a whole does not
        // grow by the time spent between slices. A signal must not cut a slice
        // short either (Ctrl-Break prints the statistics and the run goes on).
        const std::int64_t start = monotonic_ns();
        const std::int64_t end = start + static_cast<std::int64_t>(milliseconds) * 1'000'000;
        std::int64_t slice_end = start;
        while (slice_end < end) {
            if (stop_requested && stop_requested()) {
                return;
            }
            slice_end = std::min<std::int64_t>(end, slice_end + stop_check_ms * 1'000'000);
            const timespec until{static_cast<time_t>(slice_end / 1'000'000'000),
                                 static_cast<long>(slice_end % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
        }
    }
};

probe_timing* installed = nullptr;

} // namespace

probe_timing& system_probe_timing() {
    static system_timing timing;
    return timing;
}

probe_timing& current_probe_timing() {
    return installed != nullptr ? *installed : system_probe_timing();
}

void set_probe_timing(probe_timing* timing) {
    installed = timing;
}
