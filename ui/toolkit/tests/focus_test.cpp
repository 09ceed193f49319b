/*
 * Drives the keyboard focus of a skin view with made-up key events and checks where the focus
 * goes, which control reacts and what is painted. The fixture zips the markup below, loads it
 * without a window and lays it out. The tests then send keys through `key_down` and read the
 * outcome from the focused control, click counters, the list's selection and scroll position, or
 * the pixels of a software surface. The buttons and lists have names of one letter, so a walk of
 * the focus can be written as a string such as "abld".
 */
#include "ui/toolkit/button.h"
#include "ui/toolkit/focus_chain.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"
#include "ui/toolkit/tests/zip_writer.h"

#include <cstring>
#include <gtest/gtest.h>

using toolkit::key_event;

namespace {

// Two buttons in a row, a list, a hidden panel with a button and a list of
// its own, and a last button: enough to see layout order, a hidden subtree
// and the wrap at both ends.
const char* const focus_skin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="200,220">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="20">
      <Button name="a" width="40" />
      <Control />
      <Button name="b" width="40" />
    </HorizontalLayout>
    <List name="l" height="60" />
    <VerticalLayout name="panel" height="100" visible="false">
      <Button name="c" height="30" />
      <List name="m" height="70" />
    </VerticalLayout>
    <Button name="d" height="30" />
  </VerticalLayout>
</Window>)";

// The event is a first press, with the repeat flag off; a held key has to be built by hand.
key_event key(SDL_Keycode k, Uint16 modifiers = KMOD_NONE) {
    return {k, modifiers, false};
}

class focus : public ::testing::Test {
protected:
    // One test also calls this itself to get a fresh view for each case, so it must set up
    // everything anew and not count on running once.
    void SetUp() override {
        auto entries = skin_entries();
        entries["main_frame.xml"] = focus_skin;
        zip = make_zip(entries);
        std::string error;
        view = toolkit::skin_view::load(zip, "main_frame.xml", error);
        ASSERT_NE(view, nullptr) << error;
        view->layout();
    }

    // The names Tab visits, `steps` presses from where the focus is.
    std::string tabs(int steps, bool backwards = false) {
        std::string seen;
        for (int i = 0; i < steps; ++i) {
            view->key_down(key(SDLK_TAB, backwards ? KMOD_LSHIFT : KMOD_NONE));
            // A dash stands for no focus, so a press that loses the focus shows up in the string.
            seen += view->focused() != nullptr ? view->focused()->name() : "-";
        }
        return seen;
    }
    // Null when the name is unknown or belongs to another type of control, so the names passed
    // here must match the markup.
    toolkit::button* button(const char* name) { return view->find_as<toolkit::button>(name); }
    toolkit::list* list(const char* name) { return view->find_as<toolkit::list>(name); }

    // Members are destroyed in reverse order, so these bytes outlive the view that was loaded from
    // them.
    std::vector<unsigned char> zip;
    std::unique_ptr<toolkit::skin_view> view;
};

TEST_F(focus, tab_follows_layout_order_over_shown_and_enabled_controls_and_wraps) {
    struct case_row {
        const char* name;
        bool panel_shown;
        const char* disabled;
        bool backwards;
        const char* expected;
    };
    // With the panel hidden the chain is a, b, l, d; when it's shown, c and m come between l and
    // d. Without a focus, Tab starts at a and Shift+Tab at d. Each string is two letters longer
    // than its chain, so it also shows the wrap.
    const std::vector<case_row> cases = {
        {"panel hidden", false, "", false, "abldab"},
        {"panel hidden, Shift+Tab", false, "", true, "dlbadl"},
        {"panel shown", true, "", false, "ablcmdab"},
        {"panel shown, Shift+Tab", true, "", true, "dmclbadm"},
        {"b and c disabled", true, "bc", false, "almdal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus and the disabled buttons of the previous case would carry over, so each case
        // starts on a newly loaded view.
        SetUp();
        view->find("panel")->set_visible(c.panel_shown);
        // Each letter names one button, so "bc" disables b and c.
        for (const char* n = c.disabled; *n != '\0'; ++n) {
            button(std::string(1, *n).c_str())->set_enabled(false);
        }
        view->layout();
        EXPECT_EQ(view->focused(), nullptr);
        EXPECT_EQ(tabs(static_cast<int>(std::strlen(c.expected)), c.backwards), c.expected);
    }
}

TEST_F(focus, a_control_disabled_or_hidden_under_the_focus_loses_its_keys_not_its_place) {
    int clicks = 0;
    button("b")->on_click = [&] { ++clicks; };
    view->set_focus(button("b"));
    button("b")->set_enabled(false);
    // The key counts as handled although nothing is clicked, unlike for the hidden button below,
    // where `key_down` returns false.
    EXPECT_TRUE(view->key_down(key(SDLK_RETURN)));
    EXPECT_EQ(clicks, 0) << "a disabled button stays inert";
    EXPECT_EQ(view->focused(), button("b"));
    EXPECT_EQ(tabs(1), "l") << "Tab goes on from the disabled button's place";
    // Going back from l passes over the disabled b to a, and the next step wraps to d.
    EXPECT_EQ(tabs(2, true), "ad");

    view->find("panel")->set_visible(true);
    view->layout();
    view->set_focus(button("c"));
    view->find("panel")->set_visible(false);
    view->layout();
    int panel_clicks = 0;
    button("c")->on_click = [&] { ++panel_clicks; };
    EXPECT_FALSE(view->key_down(key(SDLK_SPACE)));
    EXPECT_EQ(panel_clicks, 0) << "a hidden button takes no keys";
    // A hidden control doesn't keep its place as a disabled one does: Tab starts again at a, not
    // at d, which follows the panel.
    EXPECT_EQ(tabs(1), "a");
}

TEST_F(focus, return_enter_and_space_press_the_focused_button_once_like_a_click) {
    std::vector<std::string> notified;
    // Records every notification with its type and sender, so an extra one of another type fails
    // the comparison as well.
    view->on_notify = [&](const toolkit::notification& n) {
        notified.push_back(std::string(n.type) + " " + n.sender->name());
    };
    int clicks = 0;
    button("d")->on_click = [&] { ++clicks; };
    view->set_focus(button("d"));
    struct case_row {
        key_event k;
        bool handled;
        int clicks;
    };
    // A held Return is taken but doesn't click again. With Ctrl, or with a key that the button has
    // no use for, `key_down` returns false.
    const std::vector<case_row> cases = {
        {key(SDLK_RETURN), true, 1},
        {key(SDLK_KP_ENTER), true, 1},
        {key(SDLK_SPACE), true, 1},
        {{SDLK_RETURN, KMOD_NONE, true}, true, 0},
        {key(SDLK_RETURN, KMOD_LCTRL), false, 0},
        {key(SDLK_ESCAPE), false, 0},
        {key(SDLK_a), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.k.key)) + (c.k.repeat ? " held" : "") +
                     (c.k.ctrl() ? " with Ctrl" : ""));
        clicks = 0;
        notified.clear();
        EXPECT_EQ(view->key_down(c.k), c.handled);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(notified,
                  std::vector<std::string>(static_cast<std::size_t>(c.clicks), "click d"));
    }
}

TEST_F(focus, arrows_move_the_focused_lists_selection_and_keep_it_in_view) {
    toolkit::list* l = list("l");
    // The arrows move the selection only while the list has a selection colour; the end of this
    // test sets it to 0 and gets scrolling.
    l->set_selection_color(0xFF1A86D2);
    for (int i = 0; i < 10; ++i) {
        auto row = std::make_unique<toolkit::label>();
        row->set_fixed_height(20);
        l->add(std::move(row));
    }
    view->layout();
    view->set_focus(l);
    struct case_row {
        SDL_Keycode k;
        int selection;
        int scroll;
    };
    // Three 20-pixel rows fit in the 60-pixel list.
    const std::vector<case_row> cases = {
        {SDLK_DOWN, 0, 0},  {SDLK_DOWN, 1, 0},       {SDLK_DOWN, 2, 0}, {SDLK_DOWN, 3, 20},
        {SDLK_END, 9, 140}, {SDLK_DOWN, 9, 140},     {SDLK_UP, 8, 140}, {SDLK_HOME, 0, 0},
        {SDLK_UP, 0, 0},    {SDLK_PAGEDOWN, 9, 140},
    };
    int step = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(step++) + ": " + SDL_GetKeyName(c.k));
        EXPECT_TRUE(view->key_down(key(c.k)));
        view->layout();
        EXPECT_EQ(l->current_selection(), c.selection);
        EXPECT_EQ(l->scroll_position(), c.scroll);
    }
    // A list without a selection colour (a log) scrolls instead.
    toolkit::list* log = list("l");
    log->set_selection_color(0);
    // The loop ends on row 9 at 140, the very position that End has to reach. Without this reset
    // the scroll check would pass even if the key did nothing.
    log->select_item(0);
    log->set_scroll_position(0);
    view->key_down(key(SDLK_END));
    view->layout();
    EXPECT_EQ(log->scroll_position(), 140);
    EXPECT_EQ(log->current_selection(), 0);
}

TEST_F(focus, the_ring_outlines_the_focused_control_and_moves_with_the_focus) {
    auto surface = toolkit::make_surface(200, 220);
    ASSERT_TRUE(surface);
    // Must equal the view's default focus colour, since the test doesn't set one.
    const toolkit::argb ring = 0xFF0B3D91;
    const auto ring_pixels = [&](const toolkit::rect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += pixel_at(surface.get(), x, y) == ring ? 1 : 0;
            }
        }
        return n;
    };
    // Fills the whole surface once. Later `paint` calls draw only what changed, and the surface
    // keeps the rest.
    view->paint_all(surface.get());
    const toolkit::rect a = button("a")->position();
    const toolkit::rect d = button("d")->position();
    EXPECT_EQ(ring_pixels({0, 0, 200, 220}), 0) << "no focus, no ring";

    view->set_focus(button("a"));
    view->paint(surface.get());
    const int w = toolkit::skin_view::focus_ring_width;
    // The button's area less the area inside the ring: for 40 x 20 pixels and a ring of 2 that is
    // 800 - 36 * 16 = 224.
    EXPECT_EQ(ring_pixels(a), a.width() * a.height() - (a.width() - 2 * w) * (a.height() - 2 * w))
        << "a full frame inside the button";
    EXPECT_EQ(pixel_at(surface.get(), a.left + w, a.top + w), 0xFFFFFFFFu) << "the inside stays";

    // Only what the focus change asked for is painted again: the old ring goes.
    view->key_down(key(SDLK_TAB, KMOD_LSHIFT));
    ASSERT_EQ(view->focused(), button("d"));
    view->paint(surface.get());
    // The surface still held the old ring, so 0 here means that losing the focus had the area of a
    // painted again.
    EXPECT_EQ(ring_pixels(a), 0);
    EXPECT_EQ(ring_pixels(d), d.width() * d.height() - (d.width() - 2 * w) * (d.height() - 2 * w));

    // A repaint of the focused control alone draws the ring again.
    button("d")->set_enabled(false);
    // A disabled control keeps the focus, so its repaint must include the ring; one that left it
    // out would wipe it off the surface.
    view->paint(surface.get());
    EXPECT_GT(ring_pixels(d), 0);
}

} // namespace
