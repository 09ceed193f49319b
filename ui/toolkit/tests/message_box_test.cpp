#include "ui/toolkit/message_box.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <gtest/gtest.h>
#include <tuple>

TEST(message_box, is_answered_by_its_ok_button_and_the_usual_keys_only) {
    toolkit::message_box_view box("Vantoro启动失败...", "错误", toolkit::message_icon::error);
    auto surface = toolkit::make_surface(box.size().width, box.size().height);
    box.paint(surface.get());
    // Caption bar, white body, the red error disc and the blue OK button,
    // inside the focus ring that a box with one button opens with.
    EXPECT_EQ(pixel_at(surface.get(), box.size().width / 2, 2), 0xFF1565A8u);
    EXPECT_EQ(pixel_at(surface.get(), box.size().width - 5, 60), 0xFFFFFFFFu);
    EXPECT_EQ(pixel_at(surface.get(), 16 + 4, 32 + 16 + 16), 0xFFC42B2Bu);
    const toolkit::rect ok = box.ok_area();
    EXPECT_TRUE(box.ok_focused());
    EXPECT_EQ(pixel_at(surface.get(), ok.left, ok.top + 5),
              toolkit::message_box_view::focus_colour);
    EXPECT_EQ(pixel_at(surface.get(), ok.left + 4, ok.top + 4), 0xFF1565A8u);

    EXPECT_FALSE(box.mouse_down({5, 60}));
    EXPECT_FALSE(box.mouse_up({5, 60}));
    EXPECT_FALSE(box.mouse_down({ok.left + 5, ok.top + 5}));
    EXPECT_FALSE(box.mouse_up({5, 60})); // released away from the button
    EXPECT_FALSE(box.mouse_down({ok.left + 5, ok.top + 5}));
    EXPECT_TRUE(box.mouse_up({ok.left + 6, ok.top + 6}));
    for (auto [key, answers] : {std::pair{SDLK_RETURN, true},
                                {SDLK_ESCAPE, true},
                                {SDLK_SPACE, true},
                                {SDLK_a, false},
                                {SDLK_F5, false}}) {
        EXPECT_EQ(box.key_down(key), answers) << SDL_GetKeyName(key);
    }
    EXPECT_TRUE(box.in_caption({50, 10}));
    EXPECT_FALSE(box.in_caption({50, 60}));
}

TEST(message_box, long_text_wraps_to_more_lines_and_a_taller_box) {
    toolkit::message_box_view short_box("短", "t", toolkit::message_icon::information);
    // The text has no space in it, so wrapping cannot depend on gaps between words. The width
    // stays the same and the extra lines go into the height.
    toolkit::message_box_view long_box(std::string(60, 'W') + "很长的一段文字，需要换行才能放下。",
                                       "t", toolkit::message_icon::information);
    EXPECT_EQ(short_box.size().width, long_box.size().width);
    EXPECT_GT(long_box.size().height, short_box.size().height);
}

// Lines break at newlines and never inside a character; a byte that starts
// no well-formed character stands alone and does not swallow what follows.
TEST(message_box, breaks_lines_at_newlines_between_whole_characters) {
    // 0xE4 announces a character of three bytes and 0xF5 starts none in UTF-8. In "a\xE4\nb" the
    // newline is no continuation byte, so it must still break the line and leave 0xE4 on the
    // first. The last case ends after two of three bytes, where the scan has to stop at the end of
    // the text.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Chinese", "第一行\n第二行", {"第一行", "第二行"}},
        {"a character of four bytes", "\xF0\x9F\x98\x80\nb", {"\xF0\x9F\x98\x80", "b"}},
        {"a cut-off character before the newline", "a\xE4\nb", {"a\xE4", "b"}},
        {"a stray lead byte before the newline", "\xF5\nb", {"\xF5", "b"}},
        {"a cut-off character at the end", "ab\xE4\xB8", {"ab\xE4\xB8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lines are ready once the box is built; no paint is needed to split the text.
        toolkit::message_box_view box(c.text, "t", toolkit::message_icon::none);
        EXPECT_EQ(box.text_lines(), c.lines);
    }
}

// A question has 确定 and 取消 side by side and opens with the focus on 取消;
// only 确定 confirms it, clicked or pressed with the focus on it, and a click
// released off the button answers nothing.
TEST(message_box, a_question_is_confirmed_only_by_its_ok) {
    using toolkit::message_box_view;
    const auto question = [] {
        return message_box_view("切换吗？", "确认", toolkit::message_icon::warning,
                                toolkit::message_buttons::ok_cancel);
    };
    message_box_view box = question();
    const toolkit::rect ok = box.ok_area();
    const toolkit::rect cancel = box.cancel_area();
    ASSERT_FALSE(cancel.empty());
    EXPECT_LT(ok.right, cancel.left);
    auto surface = toolkit::make_surface(box.size().width, box.size().height);
    box.paint(surface.get());
    // The ring is on 取消, where the focus opens, and moves with Tab.
    constexpr auto ring = message_box_view::focus_colour;
    EXPECT_EQ(pixel_at(surface.get(), cancel.left, cancel.top + 5), ring);
    EXPECT_EQ(pixel_at(surface.get(), cancel.left + 1, cancel.top + 5), ring);
    EXPECT_NE(pixel_at(surface.get(), ok.left, ok.top + 5), ring);
    EXPECT_EQ(pixel_at(surface.get(), cancel.left + 4, cancel.top + 4), 0xFFD0D0D0u);
    box.key_down(SDLK_TAB);
    box.paint(surface.get());
    EXPECT_EQ(pixel_at(surface.get(), ok.left, ok.top + 5), ring);
    EXPECT_NE(pixel_at(surface.get(), cancel.left, cancel.top + 5), ring);

    struct click_case {
        const char* what;
        toolkit::point down, up;
        bool answered, confirmed;
    };
    const toolkit::point in_ok{ok.left + 5, ok.top + 5};
    const toolkit::point in_cancel{cancel.left + 5, cancel.top + 5};
    for (const click_case& c :
         {click_case{"确定", in_ok, in_ok, true, true},
          {"取消", in_cancel, in_cancel, true, false},
          {"pressed on 确定, released on 取消", in_ok, in_cancel, false, false},
          {"pressed on 取消, released on 确定", in_cancel, in_ok, false, false}}) {
        SCOPED_TRACE(c.what);
        message_box_view b = question();
        EXPECT_FALSE(b.mouse_down(c.down));
        EXPECT_EQ(b.mouse_up(c.up), c.answered);
        EXPECT_EQ(b.confirmed(), c.confirmed);
    }
    // The keys: the focus opens on 取消, so Return and Space change nothing
    // until Tab, Left or Right has brought it to 确定.
    struct key_case {
        const char* what;
        std::vector<SDL_Keycode> keys;
        bool answered, confirmed;
    };
    for (const key_case& c : {key_case{"Return", {SDLK_RETURN}, true, false},
                              {"Space", {SDLK_SPACE}, true, false},
                              {"keypad Enter", {SDLK_KP_ENTER}, true, false},
                              {"Escape", {SDLK_ESCAPE}, true, false},
                              {"a letter", {SDLK_a}, false, false},
                              {"Tab, Return", {SDLK_TAB, SDLK_RETURN}, true, true},
                              {"Left, Space", {SDLK_LEFT, SDLK_SPACE}, true, true},
                              {"Tab, Tab, Return", {SDLK_TAB, SDLK_TAB, SDLK_RETURN}, true, false},
                              {"Right, Escape", {SDLK_RIGHT, SDLK_ESCAPE}, true, false}}) {
        SCOPED_TRACE(c.what);
        message_box_view b = question();
        EXPECT_FALSE(b.ok_focused());
        bool answered = false;
        for (SDL_Keycode key : c.keys) {
            answered = b.key_down(key);
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(b.confirmed(), c.confirmed);
    }
    message_box_view plain("好", "t", toolkit::message_icon::information);
    EXPECT_TRUE(plain.cancel_area().empty());
    EXPECT_TRUE(plain.key_down(SDLK_ESCAPE));
    EXPECT_TRUE(plain.confirmed()) << "a box with one button has only one answer";
}
