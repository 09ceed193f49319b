/*
 * Passes closures from posting threads to the UI thread through a deque, with `scheduled` changed
 * under the same mutex so that a post and a finishing slice agree on who wakes the loop.
 */
#include "ui/ui_call_queue.h"

#include <utility>

ui_call_queue::ui_call_queue(loop_waker wake_loop_, std::chrono::microseconds slice_)
    : wake_loop(std::move(wake_loop_)), slice(slice_) {}

void ui_call_queue::post(closure work) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
        if (scheduled) {
            return;
        }
        scheduled = true;
    }
    wake_loop();
}

void ui_call_queue::run_slice() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        closure next;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                // Cleared under the lock that saw the queue empty, so a later post wakes the loop
                // itself.
                scheduled = false;
                return;
            }
            next = std::move(queue.front());
            queue.pop_front();
        }
        // Runs unlocked, so a closure may post again without deadlock.
        next();
        if (std::chrono::steady_clock::now() - start >= slice) {
            break;
        }
    }
    // The slice is used up: the rest waits behind whatever input arrived.
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            scheduled = false;
            return;
        }
    }
    // `scheduled` is still true, so posts made meanwhile add no second request.
    wake_loop();
}
