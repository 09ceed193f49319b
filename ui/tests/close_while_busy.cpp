// The window closed while a task thread is inside an operation, as a user
// closes it during a long one-click job.
//
// usage: vantoro-close-while-busy [writing]
//
// Without an argument the job measures and never ends: the close must end
// the process at once with status 0, without running a static destructor
// beneath the task thread. The object below stands for the libraries'
// static state (libcurl's global clean-up, say): when its destructor runs
// while the operation is still in progress, it says so on stderr and ends
// the process with status 3.
//
// With "writing" the job is inside a write to an adapter when the window is
// closed, and the write takes a while yet. The window must let it finish:
// `ui::run` returns only after the job has, and the program then prints
// "closed after the write". A process that ends before that prints nothing.
#include "app/ui_notifyer.h"
#include "ui/toolkit/button.h"
#include "ui/ui.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::atomic<bool> operation_in_progress{false};
std::atomic<bool> stop_requested{false};
std::atomic<bool> writing{false};
std::atomic<bool> job_returned{false};

void fail(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(2, text, std::strlen(text));
    ::_exit(3);
}

struct library_state {
    library_state() = default;
    library_state(const library_state&) = delete;
    library_state& operator=(const library_state&) = delete;
    ~library_state() {
        if (operation_in_progress.load()) {
            fail("a static destructor ran beneath a live task thread\n");
        }
    }
};
library_state state;

// Clicks the one-click button as soon as it is on, then closes the window
// once the job is running.
void drive(ui* window) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!operation_in_progress.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the one-click job did not start within 30 s: auto_done_btn never came on, "
                 "or clicking it started nothing\n");
        }
        window->run_on_ui_thread([window] {
            if (window->auto_done_btn->enabled()) {
                window->auto_done_btn->clicked();
            }
        });
        std::this_thread::sleep_for(10ms);
    }
    window->run_on_ui_thread([window] { window->close(); });
}

class busy_job : public ui_notifyer {
public:
    busy_job(ui* window_, bool writes_) : window(window_), writes(writes_) {}

    result_code init() override {
        // The window exists by now; the driver can post to it.
        std::thread(drive, window).detach();
        return result_code::success;
    }
    result_code auto_done(auto_done_result_data* result) override {
        if (!writes) {
            operation_in_progress = true;
            for (;;) {
                std::this_thread::sleep_for(1h);
            }
        }
        // The write is under way before the window can be closed, and goes
        // on for a while after the stop request: a stop never cuts it off.
        writing = true;
        operation_in_progress = true;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!stop_requested.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                fail("the window was not closed within 30 s of the job's start\n");
            }
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(300ms);
        result->elapsed = "300ms";
        writing = false;
        operation_in_progress = false;
        job_returned = true;
        return result_code::success;
    }
    result_code freshen_dns(freshen_dns_info_result_data*) override { return result_code::success; }
    result_code freshen_adapter(freshen_adapter_info_result_data*) override {
        return result_code::success;
    }
    result_code switch_adapter_dns(adapter_key, const std::string&, bool) override {
        return result_code::success;
    }
    result_code switch_adapter_dns(adapter_key, const std::string&, const std::string&,
                                   bool) override {
        return result_code::success;
    }
    result_code restore_adapter_dns(adapter_key) override { return result_code::success; }

private:
    ui* window;
    bool writes;
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool writes = argc > 1 && std::strcmp(argv[1], "writing") == 0;
    // Never destroyed, as the program keeps its own: the process ends under
    // the job's thread.
    static ui* const window = new ui();
    static busy_job* const job = new busy_job(window, writes);
    window->on_closing([] { stop_requested = true; });
    window->set_writing_query([] { return writing.load(); });
    if (window->run(job) != result_code::success) {
        return 2;
    }
    if (writes) {
        if (!job_returned.load()) {
            fail("the window went before the write had ended\n");
        }
        std::puts("closed after the write");
    }
    return 0;
}
