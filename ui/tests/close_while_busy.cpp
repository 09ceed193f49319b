// The window closed while a task thread is inside an operation, as a user
// closes it during a long one-click job.
//
// The process must end without running a static destructor beneath that
// thread. The object below stands for the libraries' static state (libcurl's
// global clean-up, say): when its destructor runs while the operation is
// still in progress, it says so on stderr and ends the process with status 3.
#include "app/ui_notifyer.h"
#include "ui/toolkit/button.h"
#include "ui/ui.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> operation_in_progress{false};

struct library_state {
    library_state() = default;
    library_state(const library_state&) = delete;
    library_state& operator=(const library_state&) = delete;
    ~library_state() {
        if (operation_in_progress.load()) {
            constexpr char text[] = "a static destructor ran beneath a live task thread\n";
            [[maybe_unused]] const ssize_t written = ::write(2, text, sizeof text - 1);
            ::_exit(3);
        }
    }
};
library_state state;

// Clicks the one-click button as soon as it is on, then closes the window
// once the job is running.
void drive(ui* window) {
    while (!operation_in_progress.load()) {
        window->run_on_ui_thread([window] {
            if (window->auto_done_btn->enabled()) {
                window->skin().notify({"click", window->auto_done_btn});
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    window->run_on_ui_thread([window] { window->close(); });
}

class never_ending_job : public ui_notifyer {
public:
    result_code init() override {
        // The window exists by now; the driver can post to it.
        std::thread(drive, singleton<ui>::instance()).detach();
        return result_code::success;
    }
    result_code auto_done(std::string&) override {
        operation_in_progress = true;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    result_code freshen_dns(freshen_dns_info_result_data*) override { return result_code::success; }
    result_code freshen_adapter(freshen_adapter_info_result_data*) override {
        return result_code::success;
    }
    result_code switch_adapter_dns(adapter_key, const std::string&) override {
        return result_code::success;
    }
    result_code restore_adapter_dns(adapter_key) override { return result_code::success; }
};

never_ending_job* job = nullptr;

} // namespace

int main() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    job = new never_ending_job;
    if (singleton<ui>::instance()->run(job) != result_code::success) {
        return 2;
    }
    return 0;
}
