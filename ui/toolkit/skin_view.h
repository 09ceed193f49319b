#pragma once

#include "ui/toolkit/control.h"
#include "ui/toolkit/control_host.h"
#include "ui/toolkit/skin_builder.h"
#include "ui/toolkit/skin_resources.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace toolkit {

// A skin file turned into a live control tree of a given size, without any
// window: it lays out, paints into any ARGB surface and takes mouse input in
// its own coordinates. `window` shows one on screen; tests and tools drive
// one directly. UI thread only.
class skin_view final : public control_host {
public:
    // Opens the zip and builds `file`. Null with an error that names the file
    // and the fault when the zip or the file is broken.
    // `scale` enlarges every size, font and image of the skin (see
    // skin_resources::open). `translate` gives the skin's texts in the
    // user's language, for this file and every template.
    static std::unique_ptr<skin_view> load(std::span<const unsigned char> zip,
                                           std::string_view file, std::string& error,
                                           double scale = 1.0,
                                           skin_resources::text_translation translate = {});
    ~skin_view() override;

    control* root() const { return tree.get(); }
    control* find(std::string_view name) const { return tree->find(name); }
    template <typename T> T* find_as(std::string_view name) const {
        return dynamic_cast<T*>(find(name));
    }
    const window_attributes& attributes() const { return window; }
    skin_resources& resources() { return *shared; }

    // Builds another layout file of the same zip (an item template) into a
    // free control that the caller adds to a list. Fonts and defaults of the
    // main file apply.
    std::unique_ptr<control> build_template(std::string_view file, std::string& error) override;

    extent size() const { return view_size; }
    void set_size(extent size);

    // Lays the tree out if anything asked for it.
    void layout();
    // Paints what changed since the last paint into `target`, which has the
    // view's size, and returns the area painted (empty when nothing was).
    rect paint(SDL_Surface* target);
    // Paints everything.
    void paint_all(SDL_Surface* target);
    bool needs_paint() const { return whole_dirty || !dirty.empty() || layout_due; }

    // Mouse input in view coordinates. A press and a release on the same
    // enabled button make a "click".
    void mouse_move(point p);
    void mouse_down(point p);
    void mouse_up(point p);
    void mouse_leave();
    void mouse_wheel(point p, int steps);
    // Whether a press at the point drags the window: inside the caption area
    // and not on a control that takes the mouse.
    bool in_caption(point p) const;

    // The keyboard focus: the control that Return, Space and the arrows go
    // to, drawn with a ring. None at first; `set_focus` gives it (null takes
    // it away), Tab and Shift+Tab move it along `focus_chain`. A control
    // that is disabled while it has the focus keeps it (and stays inert); a
    // hidden one shows no ring and takes no keys. Mouse clicks leave it.
    control* focused() const { return focus; }
    void set_focus(control* c);
    void move_focus(bool backwards);
    // Tab and Shift+Tab, then the focused control's keys; true when the key
    // meant something. May run handlers that change or destroy the tree.
    bool key_down(const key_event& k);
    // The ring's colour: dark blue by default, with a white line inside it,
    // so that the ring reads on light lists, amber buttons and the dark
    // cyan one-click button alike.
    void set_focus_color(argb colour);
    // At the skin's own scale; `focus_ring_pixels` is what is drawn.
    static constexpr int focus_ring_width = 2;
    static constexpr int focus_halo_width = 1;
    static constexpr argb focus_halo = 0xFFFFFFFF;
    // Dark text on pale yellow, as tooltips usually are (13.9:1).
    static constexpr argb tooltip_background = 0xFFFFFBE0;
    static constexpr argb tooltip_text_colour = 0xFF222222;
    int focus_ring_pixels() const { return shared->scaled(focus_ring_width); }

    // The full text of a label the pointer rests on whose text is cut, drawn
    // in a box beside the pointer over everything else; empty when none.
    const std::string& tooltip() const { return tip_text; }
    const rect& tooltip_area() const { return tip_area; }

    // Receives every notification of the tree.
    std::function<void(const notification&)> on_notify;

    void request_layout() override { layout_due = true; }
    void request_paint(const rect& area) override;
    void forget(const control* subtree) override;
    void notify(const notification& n) override;

private:
    skin_view() = default;
    control* interactive_at(point p) const;
    void request_paint_of(const control* c);
    void update_tooltip(point p);
    void paint_tooltip(painter& p);

    std::unique_ptr<skin_resources> shared;
    std::unique_ptr<control> tree;
    window_attributes window;
    extent view_size;
    bool layout_due = true;
    bool whole_dirty = true;
    rect dirty;
    control* hot = nullptr;
    control* pressed = nullptr;
    control* focus = nullptr;
    argb focus_colour = 0xFF0B3D91;
    std::string tip_text;
    rect tip_area;
    const control* tip_owner = nullptr;
};

} // namespace toolkit
