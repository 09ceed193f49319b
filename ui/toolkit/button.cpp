/*
 * Draws a label in one of four looks and turns mouse and key presses into clicks. The look is
 * worked out when needed from the enabled, pushed and hot flags, and indexes two arrays that the
 * skin attributes fill, one of images and one of text colours. Key presses go through the same
 * `clicked()` as the mouse, so they share its enabled check.
 */
#include "ui/toolkit/button.h"

#include "ui/toolkit/control_host.h"
#include "ui/toolkit/skin_resources.h"

namespace toolkit {

button::button() {
    set_align(text_align::center);
}

attribute_result button::set_attribute(std::string_view name, std::string_view value,
                                       skin_resources& resources, std::string& error) {
    // Must follow the order of the `state` enum, as one index serves both: "pushedimage" matches
    // at s = 2 and fills `images[pressed]`.
    static constexpr std::string_view state_names[state_count] = {"normal", "hot", "pushed",
                                                                  "disabled"};
    for (int s = 0; s < state_count; ++s) {
        std::string image_name = std::string(state_names[s]) + "image";
        if (name == image_name) {
            auto spec = parse_image_description(value, error);
            // An empty description is stored unchecked and leaves the state to the fallbacks in
            // `paint_content`.
            if (!spec || (!spec->empty() && !resources.images().check(*spec, error))) {
                return attribute_result::bad_value;
            }
            images[s] = *spec;
            return attribute_result::applied;
        }
        if (s != normal && name == std::string(state_names[s]) + "textcolor") {
            auto c = parse_colour(value);
            if (!c) {
                error = "bad colour '" + std::string(value) + "'";
                return attribute_result::bad_value;
            }
            text_colours[s] = *c;
            return attribute_result::applied;
        }
    }
    return label::set_attribute(name, value, resources, error);
}

void button::clicked() {
    if (!enabled()) {
        return;
    }
    if (on_click) {
        on_click();
    }
    if (control_host* h = host()) {
        h->notify({"click", this});
    }
}

bool button::key_down(const key_event& k) {
    const bool press = k.key == SDLK_RETURN || k.key == SDLK_KP_ENTER || k.key == SDLK_SPACE;
    if (!press || k.ctrl() || k.alt()) {
        return false;
    }
    if (!k.repeat) {
        clicked();
    }
    return true;
}

void button::set_enabled(bool enabled) {
    // Cleared here so that a button enabled again does not come back looking hot or pushed.
    if (!enabled) {
        set_hot(false);
        set_pushed(false);
    }
    control::set_enabled(enabled);
}

button::state button::current_state() const {
    if (!enabled()) {
        return disabled;
    }
    // Pushed wins over hot, because a button held down under the mouse is usually both.
    if (pushed()) {
        return pressed;
    }
    return hot() ? hovered : normal;
}

argb button::current_text_color() const {
    state s = current_state();
    if (s != normal && text_colours[s]) {
        return *text_colours[s];
    }
    return text_color();
}

void button::paint_content(painter& p, skin_resources& resources) {
    state s = current_state();
    // A state without an image of its own falls back on a nearby one.
    const image_description* spec = &images[s];
    // A missing pressed image tries hovered, then normal; a missing hovered or disabled one goes
    // straight to normal.
    if (spec->empty() && s == pressed) {
        spec = &images[hovered];
    }
    if (spec->empty()) {
        spec = &images[normal];
    }
    if (!spec->empty()) {
        // Decoded when first drawn: a state that never shows costs nothing.
        std::string ignored;
        p.image(resources.images().get(*spec, ignored), *spec, position());
    }
    paint_text(p, resources, current_text_color());
}

} // namespace toolkit
