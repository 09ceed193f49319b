#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace toolkit {

// Carries closures from any thread to the UI thread, in posting order, and
// never drops one. At most one wake-up of the UI thread is on its way at any
// time. A wake-up that fails is retried by the next post, and the window
// runs a queue left without one itself, so a lost wake-up loses no closure.
//
// A thread can post closures faster than the UI thread runs them (log lines
// that each lay out and paint). So that a click never waits behind the whole
// backlog, the UI thread runs closures for at most one time slice per
// wake-up and then sends itself another, which queues behind the input that
// arrived meanwhile.
class closure_queue {
public:
    using closure = std::function<void()>;

    // `wake` is called outside the lock, on the posting thread or on the UI
    // thread at the end of a slice; it returns false when the wake-up could
    // not be delivered. `slice` bounds one call of `run_pending`.
    closure_queue(std::function<bool()> wake, std::chrono::microseconds slice);

    // Any thread. Never blocks on the UI thread.
    void post(closure work);
    // UI thread. Runs, in order, the closures queued when the call began,
    // until they are done or the slice is used up (at least one runs). If
    // any are left, or were posted meanwhile, they keep their place and one
    // new wake-up is sent for them at the end. Returns how many ran.
    std::size_t run_pending();
    bool empty() const;
    // Closures are waiting with no wake-up on its way (it failed, or the
    // queue had no way to send one yet): the UI thread must run them itself.
    bool stranded() const;

private:
    // Sends the wake-up that `wake_pending` promised; clears the promise if
    // it cannot be delivered.
    void send_wake();

    std::function<bool()> wake;
    std::chrono::microseconds slice;
    mutable std::mutex mutex;
    std::deque<closure> queue;
    bool wake_pending = false;
};

} // namespace toolkit
