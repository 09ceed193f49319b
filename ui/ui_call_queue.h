#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

// The window's own line of closures for the UI thread. Everything the
// workers show (log lines, list fills, button switching) goes through it, so
// all of it keeps one posting order.
//
// It exists beside the toolkit's queue for one reason: a worker can post
// lines faster than the UI thread lays out and paints them. The toolkit runs
// a whole backlog in one go, and a click would wait behind all of it. Here
// the UI thread runs closures for at most one time slice and then asks the
// loop for another turn, which comes after the input that arrived meanwhile.
// At most one such request is on its way at any time, so requests never
// pile up ahead of input.
class ui_call_queue {
public:
    using closure = std::function<void()>;
    // Any thread: asks the event loop to call `run_slice` on the UI thread
    // soon. Must not lose the request.
    using loop_waker = std::function<void()>;

    ui_call_queue(loop_waker wake_loop, std::chrono::microseconds slice);
    ui_call_queue(const ui_call_queue&) = delete;
    ui_call_queue& operator=(const ui_call_queue&) = delete;

    // Any thread. Never waits for the UI thread and never drops a closure.
    void post(closure work);

    // UI thread, once per wake request: runs queued closures until the queue
    // is empty or the slice is used up, then wakes the loop again if needed.
    void run_slice();

private:
    loop_waker wake_loop;
    std::chrono::microseconds slice;
    std::mutex mutex;
    std::deque<closure> queue;
    // True while a wake request is on its way through the loop; only then
    // may a post skip waking the loop.
    bool scheduled = false;
};
