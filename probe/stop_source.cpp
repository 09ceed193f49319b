#include "probe/stop_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

// Sources by the address of their flag. Taken only when a source is made or
// ended and when a probe starts, never in request_stop.
std::mutex sources_lock;
std::vector<const stop_source*>& sources() {
    static std::vector<const stop_source*> all;
    return all;
}

} // namespace

stop_source::stop_source() : descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const std::lock_guard hold(sources_lock);
    sources().push_back(this);
}

stop_source::~stop_source() {
    {
        const std::lock_guard hold(sources_lock);
        auto& all = sources();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

void stop_source::request_stop() noexcept {
    static_assert(std::atomic<bool>::is_always_lock_free);
    // The flag first: a wait that wakes on the descriptor finds it set.
    requested.store(true);
    if (descriptor >= 0) {
        const int saved = errno;
        const std::uint64_t one = 1;
        // Only a full counter refuses, and that is readable already.
        [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof one);
        errno = saved;
    }
}

int stop_wake_descriptor(const std::atomic<bool>* flag) {
    if (flag == nullptr) {
        return -1;
    }
    const std::lock_guard hold(sources_lock);
    for (const stop_source* source : sources()) {
        if (&source->flag() == flag) {
            return source->wake_descriptor();
        }
    }
    return -1;
}
