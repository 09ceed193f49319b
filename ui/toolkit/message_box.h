#pragma once

#include "ui/toolkit/font_set.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/painter.h"

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class window;

enum class message_icon { none, information, warning, error };
// One OK button, or a question with 确定 and 取消.
enum class message_buttons { ok, ok_cancel };
// The buttons' words, which the owner gives in its user's language.
struct message_box_answers {
    std::string ok = "确定";
    std::string cancel = "取消";
};

// The contents of a message box: caption bar, icon, wrapped text and its
// buttons, drawn with the toolkit's font. Split from the window so that it
// can be drawn and driven headless.
class message_box_view {
public:
    // `scale` is the desktop's scale, as the owner window was drawn at.
    message_box_view(std::string text, std::string caption, message_icon icon,
                     message_buttons buttons = message_buttons::ok, double scale = 1.0,
                     message_box_answers answers = {});

    extent size() const { return box_size; }
    void paint(SDL_Surface* target);
    // Mouse and keys in box coordinates; each returns true once the box is
    // answered (a button clicked, Return, Escape or Space pressed). The
    // keyboard focus starts on the safe answer, 取消 in a question, and is
    // drawn with the main window's ring; Tab, Shift+Tab, Left and Right move
    // it, Return and Space press the focused button, Escape is 取消. A
    // question is confirmed only by 确定 clicked or pressed with the focus.
    bool mouse_move(point p);
    bool mouse_down(point p);
    bool mouse_up(point p);
    bool key_down(SDL_Keycode key);
    // Whether 确定 has the keyboard focus (else 取消 has it).
    bool ok_focused() const { return focus_on_ok; }
    // The ring around the focused button: the main window's colour and width.
    static constexpr argb focus_colour = 0xFF0B3D91;
    // Whether a press here drags the box.
    bool in_caption(point p) const { return p.y < caption_px && !ok_button.contains(p); }
    const rect& ok_area() const { return ok_button; }
    // Empty for a box with one button.
    const rect& cancel_area() const { return cancel_button; }
    // Whether the answer was 确定 (always, for a box with one button).
    bool confirmed() const { return accepted; }
    // The text as it is drawn, one entry per line.
    const std::vector<std::string>& text_lines() const { return lines; }

    static constexpr int caption_height = 32;
    int caption_pixels() const { return caption_px; }

private:
    int px(int length) const;
    std::string body;
    std::string title;
    message_box_answers answer_texts;
    message_icon kind;
    font_set fonts;
    std::vector<std::string> lines;
    extent box_size;
    rect ok_button;
    rect cancel_button;
    bool ok_hot = false;
    bool ok_pushed = false;
    bool cancel_hot = false;
    bool cancel_pushed = false;
    bool accepted = false;
    bool focus_on_ok = true;
    double scale;
    int caption_px;
};

// Shows a modal box and returns when it is answered: true for 确定, false
// for 取消 or a box closed without an answer. While it is open, `owner` (may
// be null) takes no input but keeps running its posted closures and
// painting itself.
bool message_box(window* owner, std::string_view text, std::string_view caption, message_icon icon,
                 message_buttons buttons = message_buttons::ok,
                 const message_box_answers& answers = {});

} // namespace toolkit
