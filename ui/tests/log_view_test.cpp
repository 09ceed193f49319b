// Log lines in the window: their text and colour, and their order when
// several threads write at once.
#include "ui/tests/window_harness.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace window_testing;

namespace {

TEST(window_log, lines_show_their_text_in_their_colour) {
    live_window live = open_window();
    ui& w = *live.window;
    const std::string long_text(5000, 'x');
    const std::string chinese = "切换网卡[e1000e (lab-eth)]到公共DNS...";

    w.log_error("刷新网卡失败-->[%s]", result_message(result_code::enum_adapters_failed));
    w.log_info("%s", chinese.c_str());
    w.log_warning("%s", "");
    w.log_info("%s", long_text.c_str());
    w.log_info("%d/%8x", -3, 0x80041003u);
    ASSERT_TRUE(pump_until(w, [&] { return log_lines(w).size() == 5; }));

    // Each level in the window's own, darker, shade of its colour.
    constexpr std::uint32_t red = ui::shown_colour(log_colour::error);
    constexpr std::uint32_t blue = ui::shown_colour(log_colour::info);
    constexpr std::uint32_t amber = ui::shown_colour(log_colour::warning);
    const std::vector<line> expected{
        {std::string("刷新网卡失败-->[") + result_message(result_code::enum_adapters_failed) + "]",
         red},
        {chinese, blue},
        {"", amber},
        {long_text.substr(0, 4095), blue},
        {"-3/80041003", blue},
    };
    EXPECT_EQ(log_lines(w), expected);
    EXPECT_EQ(w.log_list->scroll_position(), w.log_list->scroll_range())
        << "the newest line stays in view";
}

// Lines keep the order in which they were posted, whichever thread posted
// them: each writer takes a number and posts its line under one lock, so
// the numbers give the posting order.
TEST(window_log, lines_of_two_threads_appear_in_posting_order) {
    live_window live = open_window();
    ui& w = *live.window;
    constexpr int per_thread = 1000;
    std::mutex order;
    int next = 0;
    auto writer = [&] {
        for (int i = 0; i < per_thread; ++i) {
            std::lock_guard lock(order);
            w.log_info("%d", next++);
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    const bool all_arrived =
        pump_until(w, [&] { return w.log_list->count() == std::size_t{2 * per_thread}; });
    first.join();
    second.join();
    ASSERT_TRUE(all_arrived);

    const std::vector<line> lines = log_lines(w);
    for (int i = 0; i < 2 * per_thread; ++i) {
        ASSERT_EQ(lines[static_cast<std::size_t>(i)].text, std::to_string(i)) << "line " << i;
    }
    EXPECT_EQ(w.log_list->scroll_position(), w.log_list->scroll_range());
}

} // namespace
