#pragma once

#include <atomic>
#include <chrono>

// A stop that a signal handler or another thread raises once and every wait
// of a job notices at once: a flag to test between steps, and a descriptor
// that becomes readable, so that a wait on a socket (or on nothing but time)
// can poll it beside what it waits for instead of waking in slices.
// Raising it is final for the object's life.
class stop_signal {
public:
    stop_signal();
    ~stop_signal();
    stop_signal(const stop_signal&) = delete;
    stop_signal& operator=(const stop_signal&) = delete;

    // Async-signal-safe: stores the flag and writes to the descriptor.
    void request() noexcept;
    bool requested() const noexcept { return flag.load(); }
    // Readable once the stop is requested; never read from, so it stays
    // readable for every waiter. -1 when the system gave no descriptor, and
    // then waits fall back to the flag alone.
    int descriptor() const noexcept { return event_fd; }
    // The flag itself, for code that takes a plain atomic.
    const std::atomic<bool>& as_flag() const noexcept { return flag; }

    // Sleeps for `duration` unless the stop comes first. Returns false when
    // the stop was requested (before or during the sleep).
    bool sleep_for(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> flag{false};
    int event_fd = -1;
    static_assert(std::atomic<bool>::is_always_lock_free, "request runs in signal handlers");
};
