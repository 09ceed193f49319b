/*
 * Gives controls their shared behaviour: reading skin attributes, keeping the tree, painting, hit
 * testing and asking for updates. Attribute text is parsed and mostly handed to the same setters
 * that code calls. A setter that alters only the look requests a repaint, while one that alters
 * size or visibility tells the parent and requests a layout. Both requests climb to the root to
 * find the host, so in a tree without one the setters just store their value. Layout leaves a
 * rectangle in `pos`, on which painting, hit testing and repaint requests then rely.
 */
#include "ui/toolkit/control.h"

#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/control_host.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/skin_resources.h"

namespace toolkit {

control::control() = default;
control::~control() = default;

attribute_result control::set_attribute(std::string_view name, std::string_view value,
                                        skin_resources& resources, std::string& error) {
    auto colour = [&](void (control::*setter)(argb)) {
        auto c = parse_colour(value);
        if (!c) {
            error = "bad colour '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (this->*setter)(*c);
        return attribute_result::applied;
    };
    // Skin sizes are scaled here, once; the setters store what they are given, so code calling
    // them directly passes pixels that are already scaled. Zero is accepted, and for a width or
    // height it means sharing the leftover space.
    auto size = [&](void (control::*setter)(int)) {
        auto v = parse_int(value);
        if (!v || *v < 0) {
            error = "bad size '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (this->*setter)(resources.scaled(*v));
        return attribute_result::applied;
    };
    // A call through a member pointer still dispatches virtually, so "enabled" in a skin reaches
    // an override of `set_enabled` such as the button's.
    auto flag = [&](void (control::*setter)(bool)) {
        auto v = parse_bool(value);
        if (!v) {
            error = "bad flag '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (this->*setter)(*v);
        return attribute_result::applied;
    };
    if (name == "name") {
        control_name = std::string(value);
        return attribute_result::applied;
    }
    if (name == "width") {
        return size(&control::set_fixed_width);
    }
    if (name == "height") {
        return size(&control::set_fixed_height);
    }
    if (name == "bkcolor") {
        return colour(&control::set_bk_color);
    }
    if (name == "bkcolor2") {
        return colour(&control::set_bk_color2);
    }
    if (name == "bordercolor") {
        return colour(&control::set_border_color);
    }
    if (name == "bordersize") {
        return size(&control::set_border_size);
    }
    if (name == "visible") {
        return flag(&control::set_visible);
    }
    if (name == "enabled") {
        return flag(&control::set_enabled);
    }
    if (name == "bkimage") {
        auto spec = parse_image_description(value, error);
        if (!spec) {
            return attribute_result::bad_value;
        }
        // The image is checked while the attribute is read, when an error can still be reported;
        // `paint` discards its error text. An empty description skips the check and leaves the
        // control without an image. A bad value keeps the previous one.
        if (!spec->empty() && !resources.images().check(*spec, error)) {
            return attribute_result::bad_value;
        }
        bk_image = *spec;
        return attribute_result::applied;
    }
    return attribute_result::unknown;
}

void control::set_text(std::string text) {
    if (text != control_text) {
        control_text = std::move(text);
        invalidate();
    }
}

void control::set_visible(bool visible) {
    if (visible != is_visible) {
        is_visible = visible;
        // The new value is stored before the parent is told, so an override of
        // `child_size_changed` that reads the child sees its present state.
        if (owner != nullptr) {
            owner->child_size_changed();
        }
        invalidate_layout();
    }
}

bool control::shown() const {
    if (pos.empty()) {
        return false;
    }
    // A hidden ancestor does not clear `pos` here, so a visible child of a hidden box can still
    // hold its old rectangle. Only the walk up to the root finds that out.
    for (const control* c = this; c != nullptr; c = c->owner) {
        if (!c->is_visible) {
            return false;
        }
    }
    return true;
}

void control::set_enabled(bool enabled) {
    if (enabled != is_enabled) {
        is_enabled = enabled;
        invalidate();
    }
}

void control::set_fixed_width(int w) {
    if (w != width) {
        width = w;
        if (owner != nullptr) {
            owner->child_size_changed();
        }
        invalidate_layout();
    }
}

void control::set_fixed_height(int h) {
    if (h != height) {
        height = h;
        if (owner != nullptr) {
            owner->child_size_changed();
        }
        invalidate_layout();
    }
}

void control::set_bk_color(argb colour) {
    background = colour;
    invalidate();
}
void control::set_bk_color2(argb colour) {
    background2 = colour;
    invalidate();
}
void control::set_border_color(argb colour) {
    frame = colour;
    invalidate();
}
void control::set_border_size(int size) {
    frame_size = size;
    invalidate();
}

control* control::item_at(std::size_t index) const {
    return index < children.size() ? children[index].get() : nullptr;
}

int control::index_in_parent() const {
    if (owner == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < owner->children.size(); ++i) {
        if (owner->children[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

control* control::add(std::unique_ptr<control> child) {
    // The call has already taken ownership, so a refused child is destroyed on return and raw
    // pointers to it dangle.
    if (!can_hold_children() || !child) {
        return nullptr;
    }
    child->owner = this;
    child->tree_host = nullptr;
    children.push_back(std::move(child));
    invalidate_layout();
    return children.back().get();
}

void control::remove_all() {
    if (children.empty()) {
        return;
    }
    // The host is told while the children are still alive, because it is handed plain pointers to
    // them.
    if (control_host* h = host()) {
        for (auto& child : children) {
            h->forget(child.get());
        }
    }
    children.clear();
    invalidate_layout();
}

control* control::find(std::string_view wanted) {
    if (control_name == wanted) {
        return this;
    }
    for (auto& child : children) {
        if (control* found = child->find(wanted)) {
            return found;
        }
    }
    return nullptr;
}

void control::arrange(const rect& area, skin_resources&) {
    pos = area;
}

int control::preferred_height(skin_resources&) const {
    return height;
}

void control::paint(painter& p, skin_resources& resources) {
    // Skipping a control skips its whole subtree, so children are never painted when their parent
    // lies outside the clip.
    if (!is_visible || pos.empty() || pos.intersect(p.clip()).empty()) {
        return;
    }
    // Content and children cannot draw outside this control. The old clip must be put back at the
    // end, or the siblings painted next would be cut to this rectangle.
    rect old = p.narrow_clip(pos);
    // Zero stands for no colour. With only `background2` set neither branch runs, so a second
    // colour has no effect without the first.
    if (background2 != 0 && background != 0) {
        p.gradient(pos, background, background2);
    } else if (background != 0) {
        p.fill(pos, background);
    }
    if (!bk_image.empty()) {
        std::string ignored;
        p.image(resources.images().get(bk_image, ignored), bk_image, pos);
    }
    paint_content(p, resources);
    paint_children(p, resources);
    // The border comes last so that children reaching the edge do not cover it.
    if (frame_size > 0 && frame != 0) {
        p.border(pos, frame, frame_size);
    }
    p.set_clip(old);
}

void control::paint_content(painter&, skin_resources&) {}

void control::paint_children(painter& p, skin_resources& resources) {
    for (auto& child : children) {
        child->paint(p, resources);
    }
}

control* control::hit_test(point p) {
    if (!is_visible || !pos.contains(p)) {
        return nullptr;
    }
    // Children are painted first to last, so the last one lies on top where two overlap and has to
    // be asked first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (control* found = (*it)->hit_test(p)) {
            return found;
        }
    }
    return this;
}

void control::mouse_up(point, bool inside) {
    if (inside) {
        clicked();
    }
}

void control::set_hot(bool hot) {
    if (hot != is_hot) {
        is_hot = hot;
        invalidate();
    }
}

void control::set_pushed(bool pushed) {
    if (pushed != is_pushed) {
        is_pushed = pushed;
        invalidate();
    }
}

void control::release_caches() {
    for (auto& child : children) {
        child->release_caches();
    }
}

control_host* control::host() const {
    const control* c = this;
    while (c->owner != nullptr) {
        c = c->owner;
    }
    return c->tree_host;
}

void control::invalidate() {
    if (control_host* h = host(); h != nullptr && !pos.empty()) {
        h->request_paint(pos);
    }
}

void control::invalidate_layout() {
    // Unlike `invalidate`, this does not require a place: a control just added or shown may have
    // an empty `pos` and needs the layout to get one.
    if (control_host* h = host()) {
        h->request_layout();
        // The change can move siblings, so the parent's area is painted again.
        h->request_paint(owner != nullptr ? owner->pos : rect{});
    }
}

} // namespace toolkit
