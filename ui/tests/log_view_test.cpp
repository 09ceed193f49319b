// Log lines in the window: their text and colour, and their order when
// several threads write at once.
#include "ui/tests/window_harness.h"
#include "words/result_text.h"

#include <SDL.h>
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

    w.log_error("刷新网卡失败-->[%s]", words::seed_result_text(result_code::enum_adapters_failed));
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
        {std::string("刷新网卡失败-->[") +
             words::seed_result_text(result_code::enum_adapters_failed) + "]",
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

namespace {

// A press in the log's rows, as the mouse makes it.
void press_row(ui& w, std::size_t row, bool shift) {
    w.update_now();
    const toolkit::rect r = w.log_list->item_at(row)->position();
    SDL_SetModState(shift ? KMOD_LSHIFT : KMOD_NONE);
    w.skin().mouse_down({r.left + 20, (r.top + r.bottom) / 2});
    w.skin().mouse_up({r.left + 20, (r.top + r.bottom) / 2});
    SDL_SetModState(KMOD_NONE);
}

} // namespace

// A line wider than the log wraps over rows that each fit, none cut; it is
// still one line when it is copied.
TEST(window_log, a_long_line_wraps_within_the_log_and_copies_as_one_line) {
    live_window live = open_window();
    ui& w = *live.window;
    const std::size_t before = w.log_list->count();
    std::string long_line = "切换网卡[";
    for (int i = 0; i < 40; ++i) {
        long_line += "127.0.0." + std::to_string(i) + " ";
    }
    long_line += "]";
    w.log_info("%s", long_line.c_str());
    ASSERT_TRUE(pump_until(w, [&] { return log_lines(w).size() == before + 1; }));
    EXPECT_EQ(log_lines(w).back().text, long_line);
    ASSERT_GT(w.log_list->count(), before + 1) << "it takes more than one row";
    w.update_now();
    for (std::size_t i = before; i < w.log_list->count(); ++i) {
        const auto* row = dynamic_cast<const toolkit::label*>(w.log_list->item_at(i));
        ASSERT_NE(row, nullptr);
        if (!row->position().empty()) {
            EXPECT_FALSE(row->text_cut()) << "row " << i << ": " << row->text();
        }
    }
    press_row(w, before, false);
    press_row(w, w.log_list->count() - 1, true);
    EXPECT_EQ(w.marked_log_text(), long_line);
}

// A press marks a line, Shift with a press extends the range, Ctrl+A marks
// them all, and Ctrl+C puts the marked lines on the clipboard, one text line
// each, whatever has the focus.
namespace {

// SDL hands out a copy of the clipboard that the caller frees.
std::string clipboard_text() {
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

} // namespace

TEST(window_log, marked_lines_go_to_the_clipboard_with_ctrl_c) {
    live_window live = open_window();
    ui& w = *live.window;
    w.log_list->remove_all();
    w.log_info("%s", "第一行 first");
    w.log_warning("%s", "second");
    w.log_error("%s", "third");
    ASSERT_TRUE(pump_until(w, [&] { return w.log_list->count() == 3; }));
    SDL_SetClipboardText("");

    press_row(w, 1, false);
    w.dispatch(key_press(w, SDLK_c, KMOD_LCTRL));
    EXPECT_EQ(clipboard_text(), "second");

    press_row(w, 2, true);
    w.dispatch(key_press(w, SDLK_c, KMOD_LCTRL));
    EXPECT_EQ(clipboard_text(), "second\nthird");

    w.dispatch(key_press(w, SDLK_a, KMOD_LCTRL));
    w.dispatch(key_press(w, SDLK_c, KMOD_LCTRL));
    EXPECT_EQ(clipboard_text(), "第一行 first\nsecond\nthird");

    // The marked rows are drawn over the marking colour; the others are not.
    auto surface = toolkit::make_surface(w.client_size().width, w.client_size().height);
    w.log_list->clear_marks();
    press_row(w, 0, false);
    w.skin().paint_all(surface.get());
    auto background_at = [&](std::size_t row) {
        const toolkit::rect r = w.log_list->item_at(row)->position();
        const auto* pixels = static_cast<const Uint32*>(surface->pixels);
        return pixels[(r.top + 1) * surface->pitch / 4 + r.right - 40];
    };
    EXPECT_EQ(background_at(0), ui::log_mark_colour);
    EXPECT_NE(background_at(1), ui::log_mark_colour);
}
