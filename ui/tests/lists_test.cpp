// The professional view's two lists: filling, highlighting and the switch
// that reads their selection.
#include "ui/tests/window_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace window_testing;

namespace {

// The background a row has while it is not selected; a row that loses the highlight must get
// exactly this colour back.
constexpr std::uint32_t template_colour = 0xFFD7AD69;
constexpr std::uint32_t selection = ui::selection_color;
// Here 196611, and 131074 for the other. The tests need them only to differ, so that the key that
// reaches the notifier shows which row was read.
constexpr adapter_key eth_key = (3u << 16) | 3u;
constexpr adapter_key wifi_key = (2u << 16) | 2u;

// The cast is there for find_as; the row is only read. A missing label yields a text that no test
// expects, so the comparison fails with a readable message instead of a null pointer being
// followed.
std::string label_text(const toolkit::control* row, std::string_view name) {
    auto* row_control = const_cast<toolkit::control*>(row);
    const auto* l = row_control->find_as<toolkit::label>(name);
    return l ? l->text() : "<missing>";
}

// Starts every test with both lists filled and no task running. The notifier holds each operation
// until release(), which lets a test look at the window while an operation is under way.
class window_lists : public testing::Test {
protected:
    void SetUp() override {
        live = ready_window();
        // The first and third resolver share an address and the times are out of order, so a
        // window that sorted the rows or dropped duplicates would be noticed.
        n().dns_rows = {shown_row("127.0.0.12", "99%", "10ms"),
                        shown_row("127.0.0.11", "98%", "60ms"),
                        shown_row("127.0.0.12", "97%", "11ms")};
        n().adapter_rows = {{eth_key, "e1000e (lab-eth)", "198.51.100.53", "198.51.100.54"},
                            {wifi_key, "iwlwifi (lab-wifi)", "自动获取", "自动获取"}};
        // These two refreshes stay in the notifier's record: a test that counts adapter refreshes
        // starts from 1, and the first one caused by a switch is number 2.
        refresh(w().freshen_dns_btn);
        refresh(w().freshen_adapter_btn);
    }

    ui& w() { return *live.window; }
    gated_notifier& n() { return *live.notifier; }

    // A click on a refresh button, the operation let through, and the fill
    // with its duration line.
    void refresh(toolkit::button* button) {
        const std::size_t before = log_lines(w()).size();
        click(button);
        n().release();
        // Waits for both, since the next step needs the list filled and the buttons on again. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(pump_until(
            w(), [&] { return log_lines(w()).size() > before && button_states(w()) == "1111"; }));
    }

    // Tests note the log's length before they act and pass it here, which keeps the duration lines
    // from SetUp out of their expectations. With nothing logged since, the result is empty.
    std::vector<std::string> lines_after(std::size_t first) {
        std::vector<std::string> texts;
        const std::vector<line> all = log_lines(w());
        for (std::size_t i = first; i < all.size(); ++i) {
            texts.push_back(all[i].text);
        }
        return texts;
    }

    live_window live;
};

TEST_F(window_lists, rows_show_the_refresh_texts_in_its_order) {
    ASSERT_EQ(w().dns_info_list->count(), 3u) << "duplicates stay";
    const char* expected[][3] = {{"127.0.0.12", "99%", "10ms"},
                                 {"127.0.0.11", "98%", "60ms"},
                                 {"127.0.0.12", "97%", "11ms"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const toolkit::control* row = w().dns_info_list->item_at(i);
        EXPECT_EQ(label_text(row, "dns_vip_label"), expected[i][0]);
        EXPECT_EQ(label_text(row, "dns_uptime_label"), expected[i][1]);
        EXPECT_EQ(label_text(row, "dns_ping_t_ms_label"), expected[i][2]);
        EXPECT_EQ(row->bk_color(), template_colour);
    }
    const toolkit::control* wifi = w().adapter_info_list->item_at(1);
    EXPECT_EQ(label_text(wifi, "adapter_description_label"), "iwlwifi (lab-wifi)");
    EXPECT_EQ(label_text(wifi, "adapter_dns_1_label"), "自动获取");
    EXPECT_EQ(label_text(wifi, "adapter_dns_2_label"), "自动获取");
}

TEST_F(window_lists, a_click_moves_the_highlight_within_its_own_list) {
    toolkit::control* a = w().dns_info_list->item_at(0);
    // Rows 0 and 2 show the same address, so the highlight can only be right if it goes by the row
    // and not by its text.
    toolkit::control* b = w().dns_info_list->item_at(2);
    toolkit::control* eth = w().adapter_info_list->item_at(0);
    // Selected first, so that the two clicks in the other list have a chance to disturb it.
    click(eth);
    click(a);
    click(b);
    EXPECT_EQ(a->bk_color(), template_colour);
    EXPECT_EQ(b->bk_color(), selection);
    EXPECT_EQ(w().dns_info_list->current_selection(), 2);
    EXPECT_EQ(eth->bk_color(), selection) << "the other list keeps its highlight";
    EXPECT_EQ(w().adapter_info_list->current_selection(), 0);

    click(w().log_list);
    EXPECT_EQ(b->bk_color(), selection) << "a click elsewhere changes nothing";

    // Refreshing the resolvers empties only their side.
    refresh(w().freshen_dns_btn);
    // No selection is -1. The refresh has refilled this list, so a and b must not be used from
    // here on; the adapters' row is still the same one.
    EXPECT_EQ(w().dns_info_list->current_selection(), -1);
    EXPECT_EQ(w().adapter_info_list->current_selection(), 0);
    EXPECT_EQ(eth->bk_color(), selection);
}

TEST_F(window_lists, an_incomplete_selection_says_what_is_missing_and_starts_nothing) {
    const std::size_t before = log_lines(w()).size();
    // Three clicks, each with a different part of the selection missing. The adapter is asked for
    // first: with nothing selected, the line names the adapter and not the resolver.
    click(w().switch_adapter_dns_btn);
    click(w().dns_info_list->item_at(1));
    click(w().switch_adapter_dns_btn);
    click(w().adapter_info_list->item_at(0));
    // Emptying the list is how the resolver's selection is dropped while the adapter's stays.
    w().dns_info_list->remove_all();
    click(w().switch_adapter_dns_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() == before + 3; }));
    // Gives a fourth line, or an operation started in spite of the refusal, time to show before
    // the counts are checked.
    pump_briefly(w());
    EXPECT_EQ(lines_after(before), (std::vector<std::string>{
                                       "请选择需要切换的网卡", // nothing selected
                                       "请选择需要切换的网卡", // a resolver only
                                       "选择需要切换的DNS",    // an adapter only
                                   }));
    EXPECT_EQ(log_lines(w())[before].colour, ui::shown_colour(log_colour::warning));
    EXPECT_EQ(n().call_count("switch_adapter_dns"), 0u);
    EXPECT_EQ(button_states(w()), "1111");
}

TEST_F(window_lists, a_switch_writes_the_selected_pair_and_refreshes_the_adapters) {
    click(w().adapter_info_list->item_at(1));
    click(w().dns_info_list->item_at(1));
    // Stands for the effect of the write: the notifier hands this row out at the next refresh, so
    // the list can show the new server only if the switch really led to one.
    n().adapter_rows[1].dns_1_text = "127.0.0.11";
    const std::size_t before = log_lines(w()).size();

    click(w().switch_adapter_dns_btn);
    // The key and the address are filled in by the call, so they are read only once it has been
    // counted. It is still held at that point.
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("switch_adapter_dns") == 1; }));
    EXPECT_EQ(n().switched_key, wifi_key);
    EXPECT_EQ(n().switched_dns, "127.0.0.11");
    n().release();
    // The switch's refresh of the adapter list, then its fill.
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("freshen_adapter") == 2; }));
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return w().adapter_info_list->count() == 2; }));
    // The rows are there, but the duration line and the buttons may still be on their way.
    pump_briefly(w());

    EXPECT_EQ(lines_after(before),
              (std::vector<std::string>{"切换网卡DNS成功", "刷新网卡耗时[5321ms]"}));
    EXPECT_EQ(label_text(w().adapter_info_list->item_at(1), "adapter_dns_1_label"), "127.0.0.11");
    // The refresh put new rows in place of the old ones, and the selection went with them.
    EXPECT_EQ(w().adapter_info_list->current_selection(), -1) << "no adapter selected after";
    EXPECT_EQ(button_states(w()), "1111");
}

// The refresh that follows a successful switch is still running when the
// switch's own task ends: the buttons stay off until it is done too, and an
// operation clicked meanwhile does not start beside it.
TEST_F(window_lists, buttons_stay_off_until_the_refresh_after_a_switch_has_ended) {
    click(w().adapter_info_list->item_at(0));
    click(w().dns_info_list->item_at(0));
    const std::size_t before = log_lines(w()).size();
    click(w().switch_adapter_dns_btn);
    // One release only: the switch gets through, and the refresh that follows it is held.
    n().release();
    // The switch's line and the start of the refresh are waited for together, so the check does
    // not rely on which one comes first.
    ASSERT_TRUE(pump_until(w(), [&] {
        return n().call_count("freshen_adapter") == 2 && log_lines(w()).size() > before;
    }));
    pump_briefly(w());
    EXPECT_EQ(lines_after(before), std::vector<std::string>{"切换网卡DNS成功"});
    EXPECT_EQ(button_states(w()), "0000") << "the adapter refresh is still running";

    // Their actions, as if a click had got past the disabled look.
    for (toolkit::button* b : {w().auto_done_btn, w().freshen_dns_btn, w().freshen_adapter_btn}) {
        // Calls the handler directly, so what refuses the operation here is the window's own check
        // for a running task and not the disabled button.
        b->on_click();
    }
    pump_briefly(w());
    // Three calls from SetUp (init and the two refreshes), the switch, and the refresh that is
    // still held.
    EXPECT_EQ(n().calls().size(), 5u) << "nothing starts while a task runs";

    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    EXPECT_EQ(lines_after(before),
              (std::vector<std::string>{"切换网卡DNS成功", "刷新网卡耗时[5321ms]"}));
    // The same five after everything has ended: the refused clicks were dropped, not kept for
    // later.
    EXPECT_EQ(n().calls(), (std::vector<std::string>{"init", "freshen_dns", "freshen_adapter",
                                                     "switch_adapter_dns", "freshen_adapter"}));
}

TEST_F(window_lists, a_failed_switch_keeps_the_lists_and_enables_the_buttons) {
    click(w().adapter_info_list->item_at(0));
    click(w().dns_info_list->item_at(0));
    // Set only now, so that the refreshes in SetUp still succeeded.
    n().code = result_code::switch_adapter_dns_failed;
    const std::size_t before = log_lines(w()).size();
    click(w().switch_adapter_dns_btn);
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() > before; }));
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    EXPECT_EQ(lines_after(before), (std::vector<std::string>{"切换网卡DNS失败"}));
    // Still the one from SetUp. After a failure nothing is read again, and the selection stays in
    // place for another try.
    EXPECT_EQ(n().call_count("freshen_adapter"), 1u);
    EXPECT_EQ(w().adapter_info_list->current_selection(), 0);
}

// Restore reads only the adapter's selection and reports like the switch.
TEST_F(window_lists, restore_puts_back_the_selected_adapter_and_refreshes_the_adapters) {
    const std::size_t before = log_lines(w()).size();
    // With no adapter selected, the refusal has its own wording and the notifier is not called.
    click(w().restore_adapter_dns_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() == before + 1; }));
    EXPECT_EQ(lines_after(before), std::vector<std::string>{"请选择需要还原的网卡"});
    EXPECT_EQ(n().call_count("restore_adapter_dns"), 0u);

    // No resolver is selected in this test, which shows that restoring does not ask for one.
    click(w().adapter_info_list->item_at(0));
    click(w().restore_adapter_dns_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("restore_adapter_dns") == 1; }));
    EXPECT_EQ(n().restored_key, eth_key);
    // The restore button is asked for by itself beside the four states; it too must be off while
    // the operation runs.
    EXPECT_TRUE(pump_until(w(), [&] {
        return button_states(w()) == "0000" && !w().restore_adapter_dns_btn->enabled();
    }));
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("freshen_adapter") == 2; }));
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    pump_briefly(w());
    // Skips one line more than was there at the start: the refusal from the first click.
    EXPECT_EQ(lines_after(before + 1),
              (std::vector<std::string>{"还原网卡DNS成功", "刷新网卡耗时[5321ms]"}));
    EXPECT_TRUE(w().restore_adapter_dns_btn->enabled());
}

TEST_F(window_lists, a_failed_restore_keeps_the_lists_and_says_why) {
    click(w().adapter_info_list->item_at(1));
    // The same code as for a failed switch, yet the line expected below speaks of restoring: the
    // text follows the operation, not the code alone.
    n().code = result_code::switch_adapter_dns_failed;
    const std::size_t before = log_lines(w()).size();
    click(w().restore_adapter_dns_btn);
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return log_lines(w()).size() > before; }));
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    EXPECT_EQ(n().restored_key, wifi_key);
    EXPECT_EQ(lines_after(before), (std::vector<std::string>{"还原网卡DNS失败"}));
    EXPECT_EQ(n().call_count("freshen_adapter"), 1u);
    EXPECT_EQ(w().adapter_info_list->current_selection(), 1);
}

// A switch is a write: closing during it waits for its outcome, and the
// adapter refresh that would follow it does not start.
TEST_F(window_lists, closing_during_a_switch_waits_for_it_and_refreshes_nothing) {
    click(w().adapter_info_list->item_at(0));
    click(w().dns_info_list->item_at(0));
    const std::size_t before = log_lines(w()).size();
    click(w().switch_adapter_dns_btn);
    ASSERT_TRUE(pump_until(w(), [&] { return n().call_count("switch_adapter_dns") == 1; }));
    // Set once the call is under way and before the exit click, because the window goes at once
    // when no write is in progress.
    n().writing = true;
    click(w().exit_btn);
    pump_briefly(w());
    EXPECT_FALSE(w().quit_requested());

    n().writing = false;
    // One release for the switch and one to spare, so that a refresh started by mistake would run
    // through and be counted rather than be left waiting.
    n().release(2);
    ASSERT_TRUE(pump_until(w(), [&] { return w().quit_requested(); }));
    pump_briefly(w());
    EXPECT_EQ(lines_after(before), (std::vector<std::string>{"正在完成当前的DNS修改，完成后关闭...",
                                                             "切换网卡DNS成功"}));
    EXPECT_EQ(n().call_count("freshen_adapter"), 1u) << "only the refresh before the switch";
}

} // namespace

// The adapter list is current whenever the view shows: it is filled when the
// view opens and after a one-click job, and the 当前 marks of the resolvers
// follow the busiest adapter's servers after a switch.
TEST_F(window_lists, the_adapter_list_follows_the_view_and_the_jobs) {
    // This is 1, from SetUp, where the view was still hidden; opening the view must make it 2 and
    // the second job 3.
    const std::size_t refreshes = n().call_count("freshen_adapter");
    // Hidden view: a job leaves the refresh for when the view opens.
    click(w().auto_done_btn);
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
    EXPECT_EQ(n().call_count("freshen_adapter"), refreshes);

    w().dispatch(key_press(w(), SDLK_F5, KMOD_LCTRL));
    ASSERT_TRUE(w().professional_view->visible());
    ASSERT_TRUE(
        pump_until(w(), [&] { return n().call_count("freshen_adapter") == refreshes + 1; }));
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));

    // Shown view: the job's end refreshes the adapters before the buttons
    // come back on.
    click(w().auto_done_btn);
    n().release();
    ASSERT_TRUE(
        pump_until(w(), [&] { return n().call_count("freshen_adapter") == refreshes + 2; }));
    // The job itself has returned, but the refresh it led to is held, so the buttons must still be
    // off.
    EXPECT_EQ(button_states(w()), "0000");
    n().release();
    ASSERT_TRUE(pump_until(w(), [&] { return button_states(w()) == "1111"; }));
}

TEST_F(window_lists, current_marks_follow_the_busiest_adapter_after_a_switch) {
    // The address is the first server of the first adapter. To begin with, the mark comes from the
    // flag in the resolver's own data.
    dns_info in_use = shown_row("198.51.100.53", "99%", "10ms");
    in_use.current = true;
    n().dns_rows = {in_use, shown_row("127.0.0.11", "98%", "60ms")};
    refresh(w().freshen_dns_btn);
    auto marks = [&](std::size_t i) {
        return label_text(w().dns_info_list->item_at(i), "dns_marks_label");
    };
    ASSERT_EQ(marks(0), "当前");
    ASSERT_EQ(marks(1), "");

    click(w().adapter_info_list->item_at(0));
    click(w().dns_info_list->item_at(1));
    n().adapter_rows[0].dns_1_text = "127.0.0.11";
    n().adapter_rows[0].dns_2_text = "198.51.100.54";
    click(w().switch_adapter_dns_btn);
    // Two releases at once: one for the switch and one for the adapter refresh that moves the
    // marks.
    n().release(2);
    ASSERT_TRUE(
        pump_until(w(), [&] { return button_states(w()) == "1111" && marks(1) == "当前"; }));
    EXPECT_EQ(marks(0), "") << "the old server is no longer in use";
    // Only the adapter list was refilled; the resolvers' rows got new marks in place.
    EXPECT_EQ(w().dns_info_list->current_selection(), 1) << "the selection stays";

    // An adapter whose servers come automatically names none: the marks stay.
    n().adapter_rows[0].dns_1_text = "自动获取";
    n().adapter_rows[0].dns_2_text = "自动获取";
    refresh(w().freshen_adapter_btn);
    EXPECT_EQ(marks(1), "当前");
}

// A cell whose text does not fit ends in "…", and the pointer over it shows
// the whole text in a tooltip drawn over the window.
TEST_F(window_lists, a_cut_cell_shows_its_whole_text_under_the_pointer) {
    const std::string uptime = "35 ms relay through a long path";
    n().dns_rows = {shown_row("127.0.0.12", uptime, "10ms")};
    refresh(w().freshen_dns_btn);
    // Shown directly, since Ctrl+F5 would start an adapter refresh as well.
    w().professional_view->set_visible(true);
    w().skin().set_size({1200, 860});
    auto surface = toolkit::make_surface(1200, 860);
    // The paint lays out the labels, so whether a text was cut and where its cell lies are read
    // only after it.
    w().skin().paint_all(surface.get());
    auto* cell = w().dns_info_list->item_at(0)->find_as<toolkit::label>("dns_uptime_label");
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->text_cut());
    EXPECT_EQ(cell->text(), uptime) << "the text itself stays whole";
    auto* vip = w().dns_info_list->item_at(0)->find_as<toolkit::label>("dns_vip_label");
    EXPECT_FALSE(vip->text_cut());

    const toolkit::rect r = cell->position();
    w().skin().mouse_move({r.left + 5, (r.top + r.bottom) / 2});
    EXPECT_EQ(w().skin().tooltip(), uptime);
    const toolkit::rect tip = w().skin().tooltip_area();
    ASSERT_FALSE(tip.empty());
    EXPECT_GE(tip.width(), r.width()) << "wide enough for the whole text";
    w().skin().paint(surface.get());
    const auto* pixels = static_cast<const std::uint32_t*>(surface->pixels);
    // The pitch is in bytes and the pointer steps by 4, hence the division: with a pitch of 4800,
    // row 10 starts at pixel 12000. The pixel lies 2 to the right of and 2 below the tooltip's
    // corner.
    EXPECT_EQ(pixels[(tip.top + 2) * surface->pitch / 4 + tip.left + 2],
              toolkit::skin_view::tooltip_background);

    // Over a cell that fits, or away from the window: no tooltip.
    const toolkit::rect whole = vip->position();
    w().skin().mouse_move({whole.left + 5, (whole.top + whole.bottom) / 2});
    EXPECT_EQ(w().skin().tooltip(), "");
    // Brings the tooltip back first; otherwise its absence after the pointer has left would prove
    // nothing.
    w().skin().mouse_move({r.left + 5, (r.top + r.bottom) / 2});
    w().skin().mouse_leave();
    EXPECT_TRUE(w().skin().tooltip_area().empty());
}
