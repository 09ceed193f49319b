// The main window's own behaviour, headless under SDL's dummy video driver
// with a selector whose operations the test lets through one at a time.
#include "core/result_code.h"
#include "core/version.h"
#include "ui/tests/window_harness.h"
#include "words/result_text.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace window_testing;

namespace {

// The expected line colours come from the window's own mapping, evaluated at compile time, so the
// tests hold no second copy of the values.
constexpr std::uint32_t blue = ui::shown_colour(log_colour::info);
constexpr std::uint32_t red = ui::shown_colour(log_colour::error);

// Builds the failure line expected in the log: the prefix, then the seed's text for the code in
// brackets. The prefix "刷新DNS失败" with the network error gives "刷新DNS失败-->[请求DNS列表网络错误]".
std::string failed(const char* format_prefix, result_code code) {
    return std::string(format_prefix) + "-->[" + words::seed_result_text(code) + "]";
}

// The notifier holds init until release(), which splits the test in two: what must be true while
// init is pending, and what its success changes.
TEST(window_start, buttons_wait_for_init_and_the_banner_is_set) {
    live_window live = open_window();
    ui& w = *live.window;
    // Gives the window time to go wrong: a check straight after opening would pass even if the
    // buttons came on a moment later.
    pump_briefly(w);
    EXPECT_EQ(button_states(w), "0000") << "before init has returned";
    EXPECT_TRUE(w.min_btn->enabled());
    EXPECT_TRUE(w.exit_btn->enabled());
    EXPECT_EQ(w.version_label->text(), "Ver " VANTORO_VERSION_TEXT);
    EXPECT_EQ(w.log_list->header_height(), 1);
    EXPECT_EQ(w.dns_info_list->header_height(), 1);
    EXPECT_EQ(w.adapter_info_list->header_height(), 1);
    EXPECT_FALSE(w.professional_view->visible());

    live.notifier->release();
    // button_states() gives one character for each operation button, so "1111" means that all four
    // are on. The wait is an ASSERT because the checks after it mean nothing until init's outcome
    // has arrived.
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    EXPECT_EQ(live.notifier->calls(), std::vector<std::string>{"init"});
    EXPECT_TRUE(log_lines(w).empty()) << "a successful init writes nothing";
}

TEST(window_start, failed_init_writes_its_line_and_keeps_the_buttons_off) {
    live_window live = open_window();
    ui& w = *live.window;
    // The code has to be in place before release(), which lets the held init return it.
    live.notifier->init_code = result_code::wmi_init_failed;
    live.notifier->release();
    ASSERT_TRUE(pump_until(w, [&] { return !log_lines(w).empty(); }));
    // The wait ends at the first log line. Pumping on lets a second line or a late enabling of the
    // buttons show up before the checks.
    pump_briefly(w);
    EXPECT_EQ(log_lines(w),
              (std::vector<line>{{failed("初始化失败", result_code::wmi_init_failed), red}}));
    EXPECT_EQ(button_states(w), "0000");
}

// One case of the table below: what to click, which notifier operation that must start, the code
// it returns, and what the window must show afterwards. The two row counts are those of the
// window's lists, not of the rows given to the notifier.
struct task_case {
    const char* name;
    // A pointer to the window's member that holds the button, since no window exists yet when the
    // table is built. The test applies it to its own window with w.*c.button.
    toolkit::button* ui::*button;
    const char* operation;
    result_code code;
    std::vector<line> lines;
    std::size_t dns_rows;
    std::size_t adapter_rows;
};

// GoogleTest finds this overload by the argument's type and names the case with it in its
// messages, instead of dumping the struct's bytes.
void PrintTo(const task_case& c, std::ostream* out) {
    *out << c.name;
}

class window_task : public testing::TestWithParam<task_case> {};

// Each button disables the four operation buttons while its operation runs
// and enables them again with its outcome line, whatever the outcome.
TEST_P(window_task, buttons_are_off_while_it_runs_and_on_after_its_outcome) {
    const task_case& c = GetParam();
    live_window live = ready_window();
    ui& w = *live.window;
    gated_notifier& n = *live.notifier;
    n.code = c.code;
    n.elapsed = "812ms";
    // Every case, failing ones included, gives the notifier the same two resolvers and one
    // adapter, so the expected counts differ only through the button and the code.
    n.dns_rows = {shown_row("127.0.0.12", "99.9%", "10ms"), shown_row("127.0.0.11", "98%", "60ms")};
    n.adapter_rows = {{0x00030003, "e1000e (lab-eth)", "198.51.100.53", "198.51.100.54"}};

    click(w.*c.button);
    // Seeing the call proves that the operation has started. It stays held until n.release(), so
    // the button states below are read in the middle of it.
    ASSERT_TRUE(pump_until(w, [&] { return n.call_count(c.operation) == 1; }));
    pump_briefly(w);
    EXPECT_EQ(button_states(w), "0000") << "while the operation runs";
    EXPECT_TRUE(w.min_btn->enabled());

    n.release();
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    // The buttons coming back ends the wait. A little more pumping would expose a duplicate log
    // line or an operation that follows on its own.
    pump_briefly(w);
    EXPECT_EQ(log_lines(w), c.lines);
    EXPECT_EQ(w.dns_info_list->count(), c.dns_rows);
    EXPECT_EQ(w.adapter_info_list->count(), c.adapter_rows);
    // ready_window() has already used one call for init, so a total of 2 leaves room for one
    // operation only.
    EXPECT_EQ(n.calls().size(), 2u) << "init and exactly one operation";
}

const result_code network = result_code::dns_list_network_error;
const result_code enum_failed = result_code::enum_adapters_failed;

// A success and a failure for each of three buttons. The successful one-click job fills the
// resolver list with 2 rows but leaves the adapter list at 0, because no adapter refresh follows
// while the professional view is hidden. A failure leaves both lists empty and writes one red
// line.
INSTANTIATE_TEST_SUITE_P(each_button, window_task,
                         testing::Values(task_case{"auto_ok",
                                                   &ui::auto_done_btn,
                                                   "auto_done",
                                                   result_code::success,
                                                   {{"自动优化DNS成功，耗时[812ms]", blue}},
                                                   2,
                                                   0},
                                         task_case{"auto_failed",
                                                   &ui::auto_done_btn,
                                                   "auto_done",
                                                   network,
                                                   {{failed("自动优化DNS失败", network), red}},
                                                   0,
                                                   0},
                                         task_case{"dns_ok",
                                                   &ui::freshen_dns_btn,
                                                   "freshen_dns",
                                                   result_code::success,
                                                   {{"刷新DNS列表耗时[812ms]", blue}},
                                                   2,
                                                   0},
                                         task_case{"dns_failed",
                                                   &ui::freshen_dns_btn,
                                                   "freshen_dns",
                                                   network,
                                                   {{failed("刷新DNS失败", network), red}},
                                                   0,
                                                   0},
                                         task_case{"adapters_ok",
                                                   &ui::freshen_adapter_btn,
                                                   "freshen_adapter",
                                                   result_code::success,
                                                   {{"刷新网卡耗时[812ms]", blue}},
                                                   0,
                                                   1},
                                         task_case{"adapters_failed",
                                                   &ui::freshen_adapter_btn,
                                                   "freshen_adapter",
                                                   enum_failed,
                                                   {{failed("刷新网卡失败", enum_failed), red}},
                                                   0,
                                                   0}),
                         [](const testing::TestParamInfo<task_case>& param) {
                             // The case's name becomes the end of the test's name, so it must be
                             // unique in the table and made of letters, digits and underscores.
                             return std::string(param.param.name);
                         });

// While an operation runs, another button's action starts nothing, whether
// the click meets the disabled button or reaches its action all the same.
TEST(window_busy, a_second_operation_does_not_start_while_one_runs) {
    live_window live = ready_window();
    ui& w = *live.window;
    gated_notifier& n = *live.notifier;
    click(w.auto_done_btn);
    click(w.freshen_dns_btn);
    // Being disabled does not stop this direct call, so the refusal has to come from the action
    // itself.
    w.freshen_adapter_btn->on_click();
    ASSERT_TRUE(pump_until(w, [&] { return n.call_count("auto_done") == 1; }));
    pump_briefly(w);
    EXPECT_EQ(n.calls(), (std::vector<std::string>{"init", "auto_done"}));
    EXPECT_EQ(button_states(w), "0000");

    n.release();
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    // Looked at again once the job is over: a click that had been queued rather than dropped would
    // have its operation in the list.
    EXPECT_EQ(n.calls(), (std::vector<std::string>{"init", "auto_done"}));
}

TEST(window_keys, only_ctrl_f5_toggles_the_professional_view) {
    live_window live = ready_window();
    ui& w = *live.window;
    // view_shown is the state after the step. The steps share one window, so each starts from what
    // the one before it left, and their order matters.
    struct step {
        const char* what;
        SDL_Keycode key;
        Uint16 modifiers;
        bool view_shown;
    };
    // The Tab step expects true only because Ctrl+F5 opened the view just before it. The last step
    // uses the right Ctrl with NumLock on, so either Ctrl key must count and a lock key must not
    // spoil the match.
    const step steps[] = {
        {"F5 alone", SDLK_F5, KMOD_NONE, false},
        {"Ctrl alone", SDLK_LCTRL, KMOD_LCTRL, false},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, false},
        {"Ctrl+F5 shows", SDLK_F5, KMOD_LCTRL, true},
        {"Tab moves only the focus", SDLK_TAB, KMOD_NONE, true},
        {"Ctrl+F5 with NumLock hides", SDLK_F5, KMOD_RCTRL | KMOD_NUM, false},
    };
    // With the view the window asks for 1200 x 860, as much as the dummy
    // display's 1024 x 768 gives.
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    // On a larger display, say 1920 x 1080 usable, both minimums pick the wished size and the
    // window is 1200 x 860.
    const toolkit::extent with_view{std::min(1200, usable.w), std::min(860, usable.h)};
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        w.dispatch(key_press(w, s.key, s.modifiers));
        pump_briefly(w);
        EXPECT_EQ(w.professional_view->visible(), s.view_shown);
        // The size must follow the view in both directions: hiding it brings the window back to
        // 600 x 500.
        EXPECT_EQ(w.client_size(), (s.view_shown ? with_view : toolkit::extent{600, 500}));
    }
    // Opening the view refreshed the adapter list, once.
    EXPECT_EQ(live.notifier->call_count("freshen_adapter"), 1u);
    // The adapter refresh that the view started has been held until now, so the last Ctrl+F5 hid
    // the view in the middle of an operation. Letting it through must bring the buttons back.
    live.notifier->release();
    EXPECT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
}

// The one-click button has the focus from the start, so Return runs the job
// without a mouse; while the buttons are off it does nothing, and the focus
// stays on the button for the next run.
TEST(window_keys, return_on_the_focused_one_click_button_starts_the_job) {
    live_window live = open_window();
    ui& w = *live.window;
    gated_notifier& n = *live.notifier;
    EXPECT_EQ(w.skin().focused(), w.auto_done_btn);
    w.dispatch(key_press(w, SDLK_RETURN, KMOD_NONE));
    pump_briefly(w);
    // Init is released only after the early Return, so a key press kept for later would add a job
    // to the calls checked below.
    n.release();
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    EXPECT_EQ(n.calls(), std::vector<std::string>{"init"}) << "Return before init did nothing";

    w.dispatch(key_press(w, SDLK_RETURN, KMOD_NONE));
    ASSERT_TRUE(pump_until(w, [&] { return n.call_count("auto_done") == 1; }));
    // The job is still held here, so the button keeps the focus even while it is disabled.
    EXPECT_EQ(w.skin().focused(), w.auto_done_btn);
    n.release();
    ASSERT_TRUE(pump_until(w, [&] { return button_states(w) == "1111"; }));
    EXPECT_EQ(n.calls(), (std::vector<std::string>{"init", "auto_done"}));
}

} // namespace

// The larger window stays on the display: it is moved by what it would pass
// the right or bottom edge of the usable area, never past its top or left.
TEST(window_keys, the_professional_view_keeps_the_window_on_the_display) {
    live_window live = ready_window();
    ui& w = *live.window;
    SDL_Rect usable{};
    // Asks for the display the window is really on, whose usable area need not start at 0,0.
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w.sdl_window()), &usable), 0);
    // Starts 30 right of and 200 below the usable corner, so that the larger window may pass an
    // edge and have to move.
    SDL_SetWindowPosition(w.sdl_window(), usable.x + 30, usable.y + 200);
    w.dispatch(key_press(w, SDLK_F5, KMOD_LCTRL));
    pump_briefly(w);
    const toolkit::extent size = w.client_size();
    ASSERT_LE(size.width, usable.w);
    ASSERT_LE(size.height, usable.h);
    // Left edge for a 1200 wide window: with 1280 usable from 0, min(30, 80) keeps 30. With 1024
    // usable the window is 1024 wide, so min(30, 0) moves it to 0.
    const int expected_left =
        std::max(usable.x, std::min(usable.x + 30, usable.x + usable.w - size.width));
    // The same for the top: a height of 860 in 1024 usable gives min(200, 164), so the window
    // moves up to 164.
    const int expected_top =
        std::max(usable.y, std::min(usable.y + 200, usable.y + usable.h - size.height));
    EXPECT_EQ(w.position(), (toolkit::point{expected_left, expected_top}))
        << "usable area " << usable.w << "x" << usable.h;
}
