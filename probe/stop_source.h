#pragma once

#include <atomic>

// A stop request that a waiting probe sees at once. `request_stop` sets the
// flag and makes the descriptor readable; every wait of the probe polls that
// descriptor beside its socket, so it ends the moment a stop is requested
// instead of at its next time-out.
//
// Callers hand the probe the flag (`ping_dns_request::stop = &source.flag()`):
// the probe finds the descriptor that belongs to the flag itself. A plain
// std::atomic<bool> that no stop_source owns still stops a probe, but only
// between its steps: the wait for an answer and the pause then run to their end.
class stop_source {
public:
    stop_source();
    ~stop_source();
    stop_source(const stop_source&) = delete;
    stop_source& operator=(const stop_source&) = delete;

    // Async-signal-safe: a signal handler may call it. Stays requested.
    void request_stop() noexcept;
    bool stop_requested() const noexcept { return requested.load(); }
    const std::atomic<bool>& flag() const noexcept { return requested; }
    // Readable once a stop is requested; -1 when no descriptor could be had
    // (the flag alone then works as a plain one).
    int wake_descriptor() const noexcept { return descriptor; }

private:
    std::atomic<bool> requested{false};
    int descriptor = -1;
};

// The descriptor of the stop_source that owns `flag`, or -1 for a null flag
// or one that no stop_source owns. The source must outlive the probe that
// asked.
int stop_wake_descriptor(const std::atomic<bool>* flag);
