/*
 * Drives a real toolkit window on SDL's dummy video driver, and the closure queue on its own, to
 * check event order, clicks, keys, size limits and list notifications. The window tests push SDL
 * events and post closures, then run the loop until a posted quit ends it, and afterwards look at
 * what the window recorded. Events and closures share one order, because a closure runs when its
 * wake-up event comes up in SDL's queue. The queue tests replace that wake-up with a counter whose
 * result they choose, and call run_pending() by hand.
 */
#include "ui/toolkit/button.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"
#include "ui/toolkit/window.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A window on SDL's dummy video driver: real events and loop, no display.
class recording_window final : public toolkit::window {
public:
    std::vector<std::string> clicks;
    std::vector<toolkit::key_event> keys;
    SDL_Keycode swallowed = SDLK_F1;

    using toolkit::window::dispatch;

protected:
    // Replaces the window's reaction to a click with a record of the sender's name, so clicking
    // exit_btn here closes nothing.
    void on_click(const toolkit::notification& n) override { clicks.push_back(n.sender->name()); }
    void on_key_down(const toolkit::key_event& k) override { keys.push_back(k); }
    // Returning true ends the handling of the event at once, so a swallowed key never reaches
    // on_key_down.
    bool filter_event(const SDL_Event& e) override {
        return e.type == SDL_KEYDOWN && e.key.keysym.sym == swallowed;
    }
};

class window_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before create(), which starts the video subsystem. The variable takes
        // precedence over the driver hint that start_video sets.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(w.create(skin_zip(), "main_frame.xml", "test", error)) << error;
        id = SDL_GetWindowID(w.sdl_window());
    }
    void push_key(SDL_Keycode key, Uint16 mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        // The window ignores key and button events that carry another window's id. SDL copies the
        // event when it is pushed, so a local variable will do.
        e.key.windowID = id;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void push_button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Runs the loop until everything pushed or posted so far is handled.
    int run_until_idle() {
        // The quit closure goes behind all closures posted earlier, and its wake-up goes behind
        // the events already pushed. run() sets its running flag again on entry, so a test can
        // call this more than once.
        w.post([this] { w.quit(0); });
        return w.run();
    }

    recording_window w;
    Uint32 id = 0;
};

} // namespace

TEST_F(window_test, closures_from_two_threads_all_arrive_in_per_thread_order) {
    constexpr int per_thread = 50000;
    std::vector<std::pair<int, int>> seen;
    // Closures run only on the thread inside run(), so the vector needs no lock although two
    // threads post.
    seen.reserve(2 * per_thread);
    auto poster = [&](int thread) {
        for (int i = 0; i < per_thread; ++i) {
            w.post([&seen, thread, i] { seen.emplace_back(thread, i); });
        }
    };
    std::thread a(poster, 0);
    std::thread b(poster, 1);
    // The UI thread runs while the posters post, as it would in the program.
    std::thread quitter([&] {
        a.join();
        b.join();
        // Posted only after both posters have been joined, so the quit is the last closure in the
        // queue and cannot cut off any of theirs.
        w.post([this] { w.quit(7); });
    });
    EXPECT_EQ(w.run(), 7);
    quitter.join();
    ASSERT_EQ(seen.size(), 2u * per_thread);
    int next[2] = {0, 0};
    for (auto [thread, i] : seen) {
        // The threads may interleave freely, but each one's numbers must count up without gaps:
        // (0,0), (1,0), (0,1) passes, while (0,1) before (0,0) fails.
        ASSERT_EQ(i, next[thread]) << "thread " << thread;
        ++next[thread];
    }
}

TEST(closure_window, closures_posted_before_the_window_exists_run_when_the_loop_starts) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Built by hand because the fixture would already have created the window. Before create()
    // there is no wake event type, so both posts fail to send a wake-up and the closures count as
    // stranded.
    recording_window w;
    std::vector<int> order;
    // No wake-up can be sent yet; the loop must still find these.
    w.post([&] { order.push_back(1); });
    w.post([&] {
        order.push_back(2);
        w.quit(3);
    });
    std::string error;
    ASSERT_TRUE(w.create(skin_zip(), "main_frame.xml", "test", error)) << error;
    // run() takes stranded closures before it waits for an event. The quit among them ends the
    // loop there; otherwise it would wait for an event that nobody sends.
    EXPECT_EQ(w.run(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A slice far longer than any test, so that time never cuts a run short.
constexpr std::chrono::hours no_limit{1};

TEST(closure_queue, a_failed_wake_up_loses_no_closure_and_is_tried_again) {
    int wakes = 0;
    toolkit::closure_queue queue(
        [&] {
            ++wakes;
            return false;
        },
        no_limit);
    std::string order;
    queue.post([&] { order += 'a'; });
    queue.post([&] { order += 'b'; });
    // The first wake-up failed, so the second post tries again although the queue is no longer
    // empty. Had the first succeeded, the count would be 1.
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(queue.run_pending(), 2u);
    EXPECT_EQ(order, "ab");
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.stranded());
    // The run cleared the stranded state; one more post with a failing wake-up brings it back.
    queue.post([] {});
    EXPECT_TRUE(queue.stranded());
}

// A call runs what was queued when it began, in order, for one slice at
// most; whatever is left keeps its place and sends the next wake-up.
TEST(closure_queue, a_used_up_slice_leaves_the_rest_for_the_next_wake_up) {
    int wakes = 0;
    toolkit::closure_queue queue(
        [&] {
            ++wakes;
            return true;
        },
        std::chrono::microseconds(0));
    std::string order;
    for (char c : std::string("abc")) {
        queue.post([&order, c] { order += c; });
    }
    EXPECT_EQ(wakes, 1) << "one wake-up for a queue that was empty";
    // Even a slice of zero runs one closure, so each call makes progress and the queue cannot
    // stall.
    EXPECT_EQ(queue.run_pending(), 1u);
    EXPECT_EQ(order, "a");
    EXPECT_EQ(wakes, 2) << "the rest asks for its own turn";
    EXPECT_FALSE(queue.stranded());
    queue.run_pending();
    queue.run_pending();
    EXPECT_EQ(order, "abc");
    // One wake-up came from the first post, one after "a" and one after "b". The run of "c" leaves
    // nothing behind and sends none.
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(queue.empty());
}

TEST(closure_queue, a_closure_posted_while_the_queue_runs_waits_for_the_next_call) {
    int wakes = 0;
    toolkit::closure_queue queue(
        [&] {
            ++wakes;
            return true;
        },
        no_limit);
    std::string order;
    queue.post([&] {
        order += 'a';
        // Posted from inside run_pending(), so it is not among the two closures this call set out
        // to run and lands behind "b".
        queue.post([&] { order += 'c'; });
    });
    queue.post([&] { order += 'b'; });
    EXPECT_EQ(queue.run_pending(), 2u);
    EXPECT_EQ(order, "ab");
    // The first post sent one and the end of the run sent the other. Without the second, "c" would
    // sit in the queue with nothing to trigger it.
    EXPECT_EQ(wakes, 2) << "one wake-up for the late closure, from the end of the run";
    EXPECT_EQ(queue.run_pending(), 1u);
    EXPECT_EQ(order, "abc");
}

// A flood of slow closures does not hold up input queued behind it.
TEST_F(window_test, a_click_is_handled_between_slices_of_a_flood_of_closures) {
    constexpr int flood = 200;
    int ran = 0;
    int ran_at_click = -1;
    // Notes how many closures had run when the click arrived, which shows where it fell within the
    // flood.
    w.find_as<toolkit::button>("auto_done_btn")->on_click = [&] { ran_at_click = ran; };
    for (int i = 0; i < flood; ++i) {
        w.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
    }
    // The flood's first wake-up is already queued ahead of these events. When its 4 ms slice is
    // used up, the next wake-up goes in behind them, so the click comes after a few closures of 1
    // ms or more each, not after all 200.
    push_button(SDL_MOUSEBUTTONDOWN, 300, 180);
    push_button(SDL_MOUSEBUTTONUP, 300, 180);
    EXPECT_EQ(run_until_idle(), 0);
    EXPECT_EQ(ran, flood);
    EXPECT_GE(ran_at_click, 1);
    EXPECT_LT(ran_at_click, flood) << "the click waited for the whole flood";
}

TEST_F(window_test, key_events_carry_their_own_modifiers_without_the_lock_keys) {
    push_key(SDLK_F5, KMOD_LCTRL | KMOD_NUM);
    push_key(SDLK_F5, KMOD_CAPS);
    push_key(SDLK_F1, KMOD_LCTRL); // the message filter takes it
    push_key(SDLK_ESCAPE, KMOD_NONE);
    EXPECT_EQ(run_until_idle(), 0);
    // Four keys were pushed and F1 was filtered out. The check is fatal because the lines below
    // index the vector.
    ASSERT_EQ(w.keys.size(), 3u);
    EXPECT_EQ(w.keys[0].key, SDLK_F5);
    EXPECT_TRUE(w.keys[0].ctrl());
    // Num Lock is dropped and the left Ctrl bit stays; for the second key Caps Lock is dropped and
    // nothing remains.
    EXPECT_EQ(w.keys[0].modifiers, KMOD_LCTRL);
    EXPECT_FALSE(w.keys[1].ctrl());
    EXPECT_EQ(w.keys[1].modifiers, KMOD_NONE);
    EXPECT_EQ(w.keys[2].key, SDLK_ESCAPE);
}

TEST_F(window_test, a_press_and_release_on_an_enabled_button_is_a_click) {
    // The button's own action runs first, then the window hears of it.
    w.find_as<toolkit::button>("auto_done_btn")->on_click = [this] {
        // Writes to the same list as the window's on_click, so the list shows which of the two ran
        // first.
        w.clicks.push_back("action");
    };
    // auto_done_btn spans (225,150)-(374,211); exit_btn (580,10)-(590,20).
    push_button(SDL_MOUSEBUTTONDOWN, 300, 180);
    push_button(SDL_MOUSEBUTTONUP, 300, 180);
    push_button(SDL_MOUSEBUTTONDOWN, 300, 180); // released elsewhere: no click
    push_button(SDL_MOUSEBUTTONUP, 100, 400);
    push_button(SDL_MOUSEBUTTONDOWN, 585, 15);
    push_button(SDL_MOUSEBUTTONUP, 585, 15);
    EXPECT_EQ(run_until_idle(), 0);
    EXPECT_EQ(w.clicks, (std::vector<std::string>{"action", "auto_done_btn", "exit_btn"}));

    // The same press and release as before, now on a disabled button: neither its own action nor
    // the window's handler may run.
    w.find("auto_done_btn")->set_enabled(false);
    w.clicks.clear();
    push_button(SDL_MOUSEBUTTONDOWN, 300, 180);
    push_button(SDL_MOUSEBUTTONUP, 300, 180);
    run_until_idle();
    EXPECT_TRUE(w.clicks.empty());
}

TEST_F(window_test, client_size_follows_requests_within_the_skin_limits) {
    struct case_row {
        int width, height;
        toolkit::extent expected;
    };
    // The dummy display is 1024 x 768: no request makes the window larger.
    struct limits_row {
        toolkit::extent minimum, maximum;
    };
    // A zero side means no maximum: 700 x 1000 is cut to the maximum width of 600, while its
    // height is stopped only by the display, at 768.
    const limits_row skin{{600, 500}, {600, 0}};
    const limits_row wide{{800, 500}, {}};
    for (const auto& [limits, c] :
         std::vector<std::pair<limits_row, case_row>>{{skin, {600, 700, {600, 700}}},
                                                      {skin, {600, 500, {600, 500}}},
                                                      {skin, {700, 1000, {600, 768}}},
                                                      {skin, {100, 100, {600, 500}}},
                                                      {wide, {2000, 600, {1024, 600}}},
                                                      {wide, {100, 100, {800, 500}}}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Going from the skin limits to the wide ones raises the minimum width to 800 while the
        // maximum is still 600. SDL would refuse that if the old maximum were not lifted first.
        w.set_size_limits(limits.minimum, limits.maximum);
        w.set_client_size(c.width, c.height);
        EXPECT_EQ(w.client_size(), c.expected);
        int sw = 0;
        int sh = 0;
        // client_size() reports the view's size, so SDL's own window is asked separately to show
        // that the two agree.
        SDL_GetWindowSize(w.sdl_window(), &sw, &sh);
        EXPECT_EQ((toolkit::extent{sw, sh}), c.expected);
        // SDL keeps the limits too (it refuses a minimum above the maximum in
        // force, so the order in which they are set matters).
        int least_w = 0;
        int least_h = 0;
        SDL_GetWindowMinimumSize(w.sdl_window(), &least_w, &least_h);
        EXPECT_EQ((toolkit::extent{least_w, least_h}), limits.minimum);
    }
}

TEST_F(window_test, a_row_from_a_template_sends_itemclick_and_becomes_the_selection) {
    w.find("professional_view")->set_visible(true);
    // Drops the skin's maximum width of 600, which would otherwise cut the 1000 requested next.
    w.set_size_limits({600, 500}, {});
    w.set_client_size(1000, 760);
    auto* l = w.find_as<toolkit::list>("adapter_info_list");
    std::vector<toolkit::control*> rows;
    for (int i = 0; i < 2; ++i) {
        std::string error;
        auto row = w.build_template("adapter_info_item.xml", error);
        ASSERT_NE(row, nullptr) << error;
        // Ownership moves into the list; the raw pointers are kept only for the check on the
        // second row below.
        rows.push_back(l->add(std::move(row)));
    }
    std::vector<std::string> events;
    // Takes the place of the handler that create() installed, so the window's own on_click and
    // on_item_click are not called from here on. Types the window would ignore, such as
    // itemselect, become visible.
    w.skin().on_notify = [&](const toolkit::notification& n) {
        const std::string& name = n.sender->name();
        events.push_back(std::string(n.type) + ":" +
                         (name.empty() ? std::to_string(n.sender->index_in_parent()) : name));
    };
    // Second row: rows are 35 high.
    w.update_now();
    const int top = l->rows_area().top;
    const int x = l->rows_area().left + 50;
    // The second row covers top + 35 up to top + 70, so this lands 10 pixels inside it.
    push_button(SDL_MOUSEBUTTONDOWN, x, top + 35 + 10);
    push_button(SDL_MOUSEBUTTONUP, x, top + 35 + 10);
    run_until_idle();
    EXPECT_EQ(events, (std::vector<std::string>{"itemclick:1", "itemselect:adapter_info_list"}));
    EXPECT_EQ(l->current_selection(), 1);
    // The element is the sender even when the click lands on one of its labels.
    EXPECT_EQ(rows[1]->find("adapter_description_label")->parent()->parent(), rows[1]);

    // A handler may empty the list it was clicked in.
    w.skin().on_notify = [&](const toolkit::notification& n) {
        if (n.type == "itemclick") {
            // The click on the first row is still being handled when its list is emptied, so the
            // code that sent the notification must cope with the row being gone. The selection has
            // to end at -1 and not at the clicked index.
            l->remove_all();
        }
    };
    push_button(SDL_MOUSEBUTTONDOWN, x, top + 10);
    push_button(SDL_MOUSEBUTTONUP, x, top + 10);
    run_until_idle();
    EXPECT_EQ(l->count(), 0u);
    EXPECT_EQ(l->current_selection(), -1);
}
