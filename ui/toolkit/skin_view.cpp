/*
 * Runs a control tree without a window: it turns pointer and key input into calls on controls and
 * paints the damaged part of the tree into a surface. Requests for layout and paint only set flags
 * or grow a rectangle; the work is done by the next layout() or paint(), and input methods lay out
 * first so that hit tests see current positions. The hot, pressed, focused and tooltip controls
 * are held as plain pointers into the tree, so forget() has to run for a subtree before its
 * controls go.
 */
#include "ui/toolkit/skin_view.h"

#include "ui/toolkit/focus_chain.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/painter.h"

namespace toolkit {
namespace {

// A control counts as part of its own subtree, and a null `c` is in none. The walk follows parent
// links, so these must still be intact when forget() is called.
bool within(const control* c, const control* subtree) {
    for (; c != nullptr; c = c->parent()) {
        if (c == subtree) {
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<skin_view> skin_view::load(std::span<const unsigned char> zip,
                                           std::string_view file, std::string& error, double scale,
                                           skin_resources::text_translation translate) {
    auto resources = skin_resources::open(zip, error, scale);
    if (!resources) {
        return nullptr;
    }
    // The builder passes texts through the translation as it reads them, so it has to be set
    // before the build.
    resources->set_text_translation(std::move(translate));
    std::unique_ptr<skin_view> view(new skin_view());
    view->shared = std::move(resources);
    view->tree = build_skin_file(*view->shared, file, &view->window, error);
    if (!view->tree) {
        return nullptr;
    }
    // The view lives on the heap, so the pointer given here stays valid when the unique_ptr is
    // returned.
    view->tree->set_host(view.get());
    view->view_size = view->window.size;
    return view;
}

skin_view::~skin_view() {
    // Controls release their cached text before the fonts go.
    tree.reset();
}

std::unique_ptr<control> skin_view::build_template(std::string_view file, std::string& error) {
    return build_skin_file(*shared, file, nullptr, error);
}

void skin_view::set_size(extent size) {
    if (size != view_size) {
        view_size = size;
        layout_due = true;
        whole_dirty = true;
    }
}

void skin_view::layout() {
    if (layout_due) {
        // Cleared before arranging, so that a request made during the arrangement is kept for the
        // next call.
        layout_due = false;
        tree->arrange({0, 0, view_size.width, view_size.height}, *shared);
    }
}

void skin_view::request_paint(const rect& area) {
    if (area.empty()) {
        whole_dirty = true;
    } else {
        dirty = dirty.unite(area);
    }
}

rect skin_view::paint(SDL_Surface* target) {
    layout();
    rect area = whole_dirty ? rect{0, 0, view_size.width, view_size.height} : dirty;
    area = area.intersect({0, 0, target->w, target->h});
    // The damage is reset before anything is drawn; a paint request made while the tree paints
    // then counts for the next paint instead of being lost.
    whole_dirty = false;
    dirty = {};
    if (area.empty()) {
        return {};
    }
    painter p(target, shared->scale(), &shared->stretched_images());
    p.set_clip(area);
    p.fill(area, 0xFF000000);
    tree->paint(p, *shared);
    // Over the control's own frame, inside its rectangle, so that no parent
    // clips it and a repaint of the control alone draws it again.
    if (focus != nullptr && focus->shown()) {
        // Dark outside, a white line inside: one of the two stands out from
        // any fill and any background (the dark blue alone vanished on the
        // banner and on dark buttons).
        const int ring = focus_ring_pixels();
        const int halo = shared->scaled(focus_halo_width);
        // At scale 1 the ring is 2 pixels and the halo 1: for a control at {10, 10, 50, 30} the
        // ring takes the outer two pixels and the halo starts at {12, 12, 48, 28}.
        p.border(focus->position(), focus_colour, ring);
        const rect& r = focus->position();
        p.border({r.left + ring, r.top + ring, r.right - ring, r.bottom - ring}, focus_halo, halo);
    }
    // Drawn last, so that it covers the controls and the focus ring.
    paint_tooltip(p);
    return area;
}

void skin_view::paint_all(SDL_Surface* target) {
    whole_dirty = true;
    paint(target);
}

// Climbs from the deepest control hit to the nearest one that takes the mouse, so a press on a
// plain child reaches its interactive parent.
control* skin_view::interactive_at(point p) const {
    for (control* c = tree->hit_test(p); c != nullptr; c = c->parent()) {
        if (c->interactive()) {
            return c;
        }
    }
    return nullptr;
}

void skin_view::mouse_move(point p) {
    layout();
    // During a press the moves go to the pressed control alone, wherever the pointer is; the hot
    // control and the tooltip stay as they are until the release.
    if (pressed != nullptr) {
        pressed->mouse_move(p);
        return;
    }
    control* target = interactive_at(p);
    if (target != hot) {
        if (hot != nullptr) {
            hot->set_hot(false);
        }
        hot = target;
        if (hot != nullptr) {
            hot->set_hot(true);
        }
    }
    if (hot != nullptr) {
        hot->mouse_move(p);
    }
    update_tooltip(p);
}

void skin_view::update_tooltip(point p) {
    const control* under = tree->hit_test(p);
    const auto* cut = dynamic_cast<const label*>(under);
    if (cut == nullptr || !cut->text_cut()) {
        under = nullptr;
    }
    // While the pointer stays on the same label the box is neither moved nor measured again, so it
    // remains where it first appeared.
    if (under == tip_owner) {
        return;
    }
    // The old box must be requested before tip_area is overwritten, or its pixels would stay on
    // screen.
    if (!tip_area.empty()) {
        request_paint(tip_area);
    }
    tip_owner = under;
    tip_text = under != nullptr ? under->text() : std::string();
    tip_area = {};
    if (tip_text.empty()) {
        return;
    }
    TTF_Font* font = shared->fonts().get(-1);
    int w = 0;
    int h = 0;
    // On failure tip_area is still empty, and paint_tooltip draws nothing for an empty area.
    if (font == nullptr || TTF_SizeUTF8(font, tip_text.c_str(), &w, &h) != 0) {
        return;
    }
    const int pad = shared->scaled(4);
    w += 2 * pad;
    h += 2 * pad;
    // Below and right of the pointer, kept inside the view.
    int left = std::max(0, std::min(p.x + shared->scaled(12), view_size.width - w));
    int top = p.y + shared->scaled(18);
    // A box that would pass the bottom goes above the pointer: at scale 1, with a view 100 high,
    // p.y 90 and h 20, top is 108, 128 exceeds 100, and top becomes 90 - 6 - 20 = 64.
    if (top + h > view_size.height) {
        top = std::max(0, p.y - shared->scaled(6) - h);
    }
    tip_area = {left, top, std::min(view_size.width, left + w), top + h};
    request_paint(tip_area);
}

void skin_view::paint_tooltip(painter& p) {
    if (tip_area.empty() || tip_area.intersect(p.clip()).empty()) {
        return;
    }
    p.fill(tip_area, tooltip_background);
    p.border(tip_area, tooltip_text_colour, shared->scaled(1));
    const int pad = shared->scaled(4);
    const rect inside{tip_area.left + pad, tip_area.top, tip_area.right - pad, tip_area.bottom};
    p.text(render_text(shared->fonts().get(-1), tip_text, tooltip_text_colour).get(), inside,
           text_align::left);
}

void skin_view::mouse_down(point p) {
    layout();
    // Makes the control under the pointer hot even when no move came before the press.
    mouse_move(p);
    pressed = interactive_at(p);
    if (pressed != nullptr) {
        pressed->set_pushed(true);
        pressed->mouse_down(p);
    }
}

void skin_view::mouse_up(point p) {
    layout();
    control* target = pressed;
    // Cleared before the handlers run, so that the closing mouse_move is treated as a free move
    // and looks up the hot control and the tooltip afresh. `target` must not be used after its
    // mouse_up, which may have destroyed it.
    pressed = nullptr;
    if (target != nullptr) {
        const bool inside = interactive_at(p) == target;
        target->set_pushed(false);
        // May run handlers that change or destroy parts of the tree.
        target->mouse_up(p, inside);
    }
    mouse_move(p);
}

void skin_view::mouse_leave() {
    if (!tip_area.empty()) {
        request_paint(tip_area);
    }
    tip_owner = nullptr;
    tip_text.clear();
    tip_area = {};
    // A pressed control keeps its hot state when the pointer leaves; the release settles it.
    if (hot != nullptr && pressed == nullptr) {
        hot->set_hot(false);
        hot = nullptr;
    }
}

void skin_view::mouse_wheel(point p, int steps) {
    layout();
    // The wheel is offered to the control hit and to each of its ancestors; none of them can stop
    // it.
    for (control* c = tree->hit_test(p); c != nullptr; c = c->parent()) {
        c->mouse_wheel(steps);
    }
}

void skin_view::set_focus(control* c) {
    if (c == focus) {
        return;
    }
    // The ring lies inside the control's rectangle, so repainting the old and the new control is
    // enough to move it.
    if (focus != nullptr) {
        request_paint_of(focus);
    }
    focus = c;
    if (focus != nullptr) {
        request_paint_of(focus);
    }
}

void skin_view::request_paint_of(const control* c) {
    // An empty position would mean the whole view.
    if (!c->position().empty()) {
        request_paint(c->position());
    }
}

void skin_view::move_focus(bool backwards) {
    layout();
    // With no next control the focus stays where it is.
    if (control* next = next_in_focus_chain(*tree, focus, backwards)) {
        set_focus(next);
    }
}

bool skin_view::key_down(const key_event& k) {
    layout();
    // Plain and shifted Tab count as handled even if the focus cannot move; with Ctrl or Alt the
    // key goes on to the focused control.
    if (k.key == SDLK_TAB && !k.ctrl() && !k.alt()) {
        move_focus(k.shift());
        return true;
    }
    if (focus == nullptr || !focus->shown()) {
        return false;
    }
    return focus->key_down(k);
}

void skin_view::set_focus_color(argb colour) {
    focus_colour = colour;
    if (focus != nullptr) {
        request_paint_of(focus);
    }
}

bool skin_view::in_caption(point p) const {
    const rect& c = window.caption;
    // In a view 800 wide, a caption of {0, 0, 0, 30} becomes {0, 0, 800, 30}, and it follows later
    // size changes because the edges are worked out on each call.
    rect area{c.left, c.top, c.right > 0 ? c.right : view_size.width,
              c.bottom > 0 ? c.bottom : view_size.height};
    return area.contains(p) && interactive_at(p) == nullptr;
}

// Drops the pointers to any control inside the subtree, not just to its root. Ownership is
// untouched.
void skin_view::forget(const control* subtree) {
    if (within(hot, subtree)) {
        hot = nullptr;
    }
    if (within(pressed, subtree)) {
        pressed = nullptr;
    }
    if (within(focus, subtree)) {
        focus = nullptr;
    }
    if (within(tip_owner, subtree)) {
        // The box may reach beyond the subtree, so its area is requested separately.
        if (!tip_area.empty()) {
            request_paint(tip_area);
        }
        tip_owner = nullptr;
        tip_text.clear();
        tip_area = {};
    }
}

void skin_view::notify(const notification& n) {
    if (on_notify) {
        on_notify(n);
    }
}

} // namespace toolkit
