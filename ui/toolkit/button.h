#pragma once

#include "ui/toolkit/label.h"

#include <functional>
#include <optional>

namespace toolkit {

// The skin's `Button`: a label that draws one image and one text colour per
// state (normal, hot under the mouse, pushed, disabled). A press and release
// of the mouse on it while it is enabled calls `on_click` and then sends the
// window a "click" notification. Text is centred.
class button : public label {
public:
    button();

    // The button's own action, on the UI thread; empty by default.
    std::function<void()> on_click;

    std::string_view kind() const override { return "Button"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;

    bool interactive() const override { return enabled(); }
    void clicked() override;
    void set_enabled(bool enabled) override;
    bool focusable() const override { return true; }
    // Return, keypad Enter and Space press the focused button: the same as a
    // click, so a disabled button stays inert. A held key presses it once.
    bool key_down(const key_event& k) override;

    enum state { normal, hovered, pressed, disabled, state_count };
    state current_state() const;

protected:
    void paint_content(painter& p, skin_resources& resources) override;
    argb current_text_color() const override;

private:
    image_description images[state_count];
    std::optional<argb> text_colours[state_count];
};

} // namespace toolkit
