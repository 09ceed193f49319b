#include "ui/toolkit/closure_queue.h"

namespace toolkit {

closure_queue::closure_queue(std::function<bool()> wake_up) : wake(std::move(wake_up)) {}

void closure_queue::post(closure work) {
    bool send = false;
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
        if (!wake_pending) {
            wake_pending = true;
            send = true;
        }
    }
    if (send && !wake()) {
        std::lock_guard lock(mutex);
        wake_pending = false;
    }
}

std::size_t closure_queue::run_pending() {
    std::deque<closure> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(queue);
        wake_pending = false;
    }
    for (auto& work : batch) {
        work();
    }
    return batch.size();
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
