#include "ui/toolkit/closure_queue.h"

namespace toolkit {

closure_queue::closure_queue(std::function<bool()> wake_up, std::chrono::microseconds slice_)
    : wake(std::move(wake_up)), slice(slice_) {}

void closure_queue::post(closure work) {
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
        if (wake_pending) {
            return;
        }
        wake_pending = true;
    }
    send_wake();
}

void closure_queue::send_wake() {
    if (!wake()) {
        std::lock_guard lock(mutex);
        wake_pending = false;
    }
}

std::size_t closure_queue::run_pending() {
    const auto start = std::chrono::steady_clock::now();
    std::size_t due = 0;
    {
        std::lock_guard lock(mutex);
        due = queue.size();
        // The run stands for the wake-up until it ends: closures posted
        // meanwhile send none, so that the next one goes out only at the
        // end, behind the input that arrived during the slice.
        wake_pending = true;
    }
    std::size_t ran = 0;
    while (ran < due) {
        closure next;
        {
            std::lock_guard lock(mutex);
            // A nested loop (a message box opened by a closure) may have run
            // some of them already.
            if (queue.empty()) {
                break;
            }
            next = std::move(queue.front());
            queue.pop_front();
        }
        next();
        ++ran;
        if (std::chrono::steady_clock::now() - start >= slice) {
            break;
        }
    }
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            wake_pending = false;
            return ran;
        }
    }
    send_wake();
    return ran;
}

bool closure_queue::stranded() const {
    std::lock_guard lock(mutex);
    return !queue.empty() && !wake_pending;
}

bool closure_queue::empty() const {
    std::lock_guard lock(mutex);
    return queue.empty();
}

} // namespace toolkit
