#pragma once

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/image_description.h"
#include "ui/toolkit/key_event.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class control_host;
class painter;
class skin_resources;

enum class attribute_result { applied, unknown, bad_value };

// The base of every control, and the skin's `Control` element: an empty
// rectangle with an optional background, gradient, image and border.
//
// Every control belongs to the control tree of one window and is touched
// only on that window's UI thread. A fixed width or height of 0 means the
// control shares the space its layout has left over.
class control {
public:
    control();
    virtual ~control();
    control(const control&) = delete;
    control& operator=(const control&) = delete;

    // The element name in the skin ("Control", "Label", ...).
    virtual std::string_view kind() const { return "Control"; }

    // Applies one skin attribute. `error` says what was wrong with the value.
    virtual attribute_result set_attribute(std::string_view name, std::string_view value,
                                           skin_resources& resources, std::string& error);

    const std::string& name() const { return control_name; }
    void set_name(std::string name) { control_name = std::move(name); }

    const std::string& text() const { return control_text; }
    virtual void set_text(std::string text);

    bool visible() const { return is_visible; }
    void set_visible(bool visible);
    bool enabled() const { return is_enabled; }
    virtual void set_enabled(bool enabled);

    int fixed_width() const { return width; }
    int fixed_height() const { return height; }
    void set_fixed_width(int w);
    void set_fixed_height(int h);

    argb bk_color() const { return background; }
    void set_bk_color(argb colour);
    argb bk_color2() const { return background2; }
    void set_bk_color2(argb colour);
    argb border_color() const { return frame; }
    void set_border_color(argb colour);
    int border_size() const { return frame_size; }
    void set_border_size(int size);

    // Where the last layout put the control; empty while it is not shown.
    const rect& position() const { return pos; }

    // Visible, with all its ancestors, and given a place by the last layout.
    bool shown() const;

    // The tree. A control owns its children.
    control* parent() const { return owner; }
    std::size_t count() const { return children.size(); }
    control* item_at(std::size_t index) const;
    // Position among the parent's children, or -1.
    int index_in_parent() const;
    // Adds at the end and returns the added control. Controls that hold no
    // children (see `can_hold_children`) ignore the call and return null.
    virtual control* add(std::unique_ptr<control> child);
    // Destroys every child.
    virtual void remove_all();
    virtual bool can_hold_children() const { return false; }

    // This control or the first descendant with the name, depth first.
    control* find(std::string_view name);
    template <typename T> T* find_as(std::string_view name) { return dynamic_cast<T*>(find(name)); }

    // Framework operations, called by the view.
    virtual void arrange(const rect& area, skin_resources& resources);
    // Height of a control without a fixed height inside a list.
    virtual int preferred_height(skin_resources& resources) const;
    void paint(painter& p, skin_resources& resources);
    // The deepest shown control at the point, or null.
    virtual control* hit_test(point p);
    // Whether the control takes mouse input (hover, press, click).
    virtual bool interactive() const { return false; }
    virtual void mouse_down(point) {}
    virtual void mouse_move(point) {}
    // Default: a release inside a pressed control is a click.
    virtual void mouse_up(point, bool inside);
    virtual void clicked() {}
    virtual void mouse_wheel(int) {}
    // Whether Tab can bring the keyboard focus here (while the control is
    // shown and enabled). The focus never goes inside such a control.
    virtual bool focusable() const { return false; }
    // A key pressed while the control has the focus; true when it meant
    // something here. May run handlers that change or destroy the tree.
    virtual bool key_down(const key_event&) { return false; }
    bool hot() const { return is_hot; }
    bool pushed() const { return is_pushed; }
    void set_hot(bool hot);
    void set_pushed(bool pushed);
    // Drops cached text images; a control that scrolled out of view keeps none.
    virtual void release_caches();

    // The host of the tree; only the root stores one.
    control_host* host() const;
    void set_host(control_host* host) { tree_host = host; }
    // Paint this control again / lay the tree out again.
    void invalidate();
    void invalidate_layout();

protected:
    virtual void paint_content(painter& p, skin_resources& resources);
    virtual void paint_children(painter& p, skin_resources& resources);
    // Called on a parent when a child's size or visibility changed.
    virtual void child_size_changed() {}
    void set_position(const rect& r) { pos = r; }
    void adopt(control& child) { child.owner = this; }
    std::vector<std::unique_ptr<control>> children;

private:
    std::string control_name;
    std::string control_text;
    control* owner = nullptr;
    control_host* tree_host = nullptr;
    rect pos;
    int width = 0;
    int height = 0;
    bool is_visible = true;
    bool is_enabled = true;
    bool is_hot = false;
    bool is_pushed = false;
    argb background = 0;
    argb background2 = 0;
    argb frame = 0;
    int frame_size = 0;
    image_description bk_image;
};

} // namespace toolkit
