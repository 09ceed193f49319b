#include "core/stop_signal.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

stop_signal::stop_signal() : event_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

stop_signal::~stop_signal() {
    if (event_fd >= 0) {
        ::close(event_fd);
    }
}

void stop_signal::request() noexcept {
    flag.store(true);
    if (event_fd >= 0) {
        const std::uint64_t one = 1;
        const int saved_errno = errno; // a signal handler must leave errno as it found it
        [[maybe_unused]] const auto written = ::write(event_fd, &one, sizeof one);
        errno = saved_errno;
    }
}

bool stop_signal::sleep_for(std::chrono::milliseconds duration) const {
    if (requested()) {
        return false;
    }
    if (event_fd < 0) {
        std::this_thread::sleep_for(duration);
        return !requested();
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return !requested();
        }
        pollfd wait{event_fd, POLLIN, 0};
        // Only a signal (EINTR) or the stop ends the poll early; either way
        // the flag decides, and a signal that was not the stop sleeps on.
        if (::poll(&wait, 1, static_cast<int>(left.count())) > 0 || requested()) {
            return false;
        }
    }
}
