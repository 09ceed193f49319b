#include "probe/probe_timing.h"

#include <cerrno>
#include <ctime>

namespace {

class system_timing final : public probe_timing {
public:
    std::int64_t now_ns() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void sleep_ms(std::uint32_t milliseconds) override {
        timespec rest{static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1'000'000};
        // A signal (Ctrl-Break prints the statistics) must not cut the pause short.
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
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
