// Closing the window while an operation runs: a write to an adapter is let
// finish, with a line that says so; anything else is asked to stop and cut
// off with the window.
#include "ui/tests/window_harness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace window_testing;

namespace {

const std::string closing_line = "正在完成当前的DNS修改，完成后关闭...";

std::vector<std::string> texts(const ui& w) {
    std::vector<std::string> all;
    for (const line& l : log_lines(w)) {
        all.push_back(l.text);
    }
    return all;
}

bool shows(const ui& w, const std::string& text) {
    const std::vector<std::string> all = texts(w);
    return std::find(all.begin(), all.end(), text) != all.end();
}

TEST(window_close, without_a_write_the_window_goes_at_once_and_the_job_is_asked_to_stop) {
    const struct {
        const char* what;
        toolkit::button* ui::*button;
        const char* operation;
    } cases[] = {
        {"idle", nullptr, nullptr},
        {"measuring in the one-click job", &ui::auto_done_btn, "auto_done"},
        {"refreshing the resolvers", &ui::freshen_dns_btn, "freshen_dns"},
        {"refreshing the adapters", &ui::freshen_adapter_btn, "freshen_adapter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        live_window live = ready_window();
        ui& w = *live.window;
        gated_notifier& n = *live.notifier;
        if (c.button != nullptr) {
            click(w.*c.button);
            ASSERT_TRUE(pump_until(w, [&] { return n.call_count(c.operation) == 1; }));
        }
        click(w.exit_btn);
        EXPECT_TRUE(n.stop_requested);
        EXPECT_TRUE(w.quit_requested()) << "the window goes without waiting";
        pump_briefly(w);
        EXPECT_FALSE(shows(w, closing_line));
        // Lets the job that was cut off return, as the process would end it.
        n.release();
    }
}

// The write goes on after the stop request; the window says it will close
// after the change, keeps showing what arrives, and goes once the job has
// delivered its outcome and its thread has ended.
TEST(window_close, a_write_under_way_is_finished_before_the_window_goes) {
    live_window live = ready_window();
    ui& w = *live.window;
    gated_notifier& n = *live.notifier;
    click(w.auto_done_btn);
    ASSERT_TRUE(pump_until(w, [&] { return n.call_count("auto_done") == 1; }));
    n.writing = true;

    click(w.exit_btn);
    EXPECT_TRUE(n.stop_requested);
    ASSERT_TRUE(pump_until(w, [&] { return shows(w, closing_line); }));
    std::thread([&w] { w.log_info("设置网卡DNS..."); }).join();
    w.close(); // a second close changes nothing
    ASSERT_TRUE(pump_until(w, [&] { return shows(w, "设置网卡DNS..."); }));
    pump_briefly(w, std::chrono::milliseconds(100));
    EXPECT_FALSE(w.quit_requested()) << "the window went during the write";
    EXPECT_EQ(w.live_task_threads(), 1);

    n.writing = false;
    n.release();
    ASSERT_TRUE(pump_until(w, [&] { return w.quit_requested(); }));
    EXPECT_EQ(texts(w), (std::vector<std::string>{closing_line, "设置网卡DNS...",
                                                  "自动优化DNS成功，耗时[5321ms]"}));
    EXPECT_EQ(w.live_task_threads(), 0);
    EXPECT_EQ(button_states(w), "0000") << "a closing window takes no more operations";
}

} // namespace
