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
// the UI thread runs closures for at most one time slice, then hands the
// rest back to the loop as a single new closure, so input is read between
// slices however long the backlog grows.
class ui_call_queue {
public:
    using closure = std::function<void()>;
    // Hands one closure to the event loop; any thread.
    using loop_poster = std::function<void(closure)>;

    ui_call_queue(loop_poster post_to_loop, std::chrono::microseconds slice);
    ui_call_queue(const ui_call_queue&) = delete;
    ui_call_queue& operator=(const ui_call_queue&) = delete;

    // Any thread. Never waits for the UI thread and never drops a closure.
    void post(closure work);

private:
    // UI thread: runs queued closures until the queue is empty or the slice
    // is used up.
    void run_slice();

    loop_poster post_to_loop;
    std::chrono::microseconds slice;
    std::mutex mutex;
    std::deque<closure> queue;
    // True while a run_slice is on its way through the loop; only then may
    // a post skip waking the loop.
    bool scheduled = false;
};
