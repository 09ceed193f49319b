#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace toolkit {

// Carries closures from any thread to the UI thread, in posting order, and
// never drops one. Only the first closure posted into an empty queue wakes
// the UI thread; the UI thread then runs everything queued up to that point.
// A wake-up that fails is retried by the next post, and the UI thread also
// drains the queue after every event, so a lost wake-up loses no closure.
class closure_queue {
public:
    using closure = std::function<void()>;

    // `wake` is called on the posting thread, outside the lock; it returns
    // false when the wake-up could not be delivered.
    explicit closure_queue(std::function<bool()> wake);

    // Any thread. Never blocks on the UI thread.
    void post(closure work);
    // UI thread. Runs what was queued when the call began, in order, and
    // returns how many ran. Closures posted meanwhile wait for the next call.
    std::size_t run_pending();
    bool empty() const;
    // Closures are waiting with no wake-up on its way (it failed, or the
    // queue had no way to send one yet): the UI thread must run them itself.
    bool stranded() const;

private:
    std::function<bool()> wake;
    mutable std::mutex mutex;
    std::deque<closure> queue;
    bool wake_pending = false;
};

} // namespace toolkit
