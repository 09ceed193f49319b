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

// The contents of a message box: caption bar, icon, wrapped text and one OK
// button, drawn with the toolkit's font. Split from the window so that it
// can be drawn and driven headless.
class message_box_view {
public:
    message_box_view(std::string text, std::string caption, message_icon icon);

    extent size() const { return box_size; }
    void paint(SDL_Surface* target);
    // Mouse and keys in box coordinates; each returns true once the box is
    // answered (OK clicked, Return, Escape or Space pressed).
    bool mouse_move(point p);
    bool mouse_down(point p);
    bool mouse_up(point p);
    bool key_down(SDL_Keycode key);
    // Whether a press here drags the box.
    bool in_caption(point p) const { return p.y < caption_height && !ok_button.contains(p); }
    const rect& ok_area() const { return ok_button; }
    // The text as it is drawn, one entry per line.
    const std::vector<std::string>& text_lines() const { return lines; }

    static constexpr int caption_height = 32;

private:
    std::string body;
    std::string title;
    message_icon kind;
    font_set fonts;
    std::vector<std::string> lines;
    extent box_size;
    rect ok_button;
    bool ok_hot = false;
    bool ok_pushed = false;
};

// Shows a modal box with one OK button and returns when it is answered.
// While it is open, `owner` (may be null) takes no input but keeps running
// its posted closures and painting itself.
void message_box(window* owner, std::string_view text, std::string_view caption, message_icon icon);

} // namespace toolkit
