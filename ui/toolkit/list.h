#pragma once

#include "ui/toolkit/control.h"

#include <vector>

namespace toolkit {

// The skin's `List`: rows from top to bottom under an optional header, with
// a vertical scroll bar drawn from the skin's "VScrollBar" images.
//
// A list may hold very many rows (a log of 100,000 lines): appending costs
// constant time, and only the rows inside the visible part are laid out,
// painted and keep cached text. Rows without a fixed height take the height
// their content asks for.
class list : public control {
public:
    std::string_view kind() const override { return "List"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;
    bool can_hold_children() const override { return true; }

    control* add(std::unique_ptr<control> row) override;
    void remove_all() override;

    // Index of the selected row, or -1.
    int current_selection() const { return selection; }
    // Selects a row and sends "itemselect" when the selection changed.
    // `take_focus` is accepted for symmetry with the old interface; this
    // toolkit has no keyboard focus in lists. False for a bad index.
    bool select_item(int index, bool take_focus = false);

    // The header row takes this many pixels at the top (0 by default).
    int header_height() const { return header_pixels; }
    void set_header_height(int pixels);
    bool header_shown() const { return header; }
    bool has_vscrollbar() const { return vscroll; }

    // Pixels scrolled from the top, and the most that can be scrolled.
    int scroll_position() const { return scroll_y; }
    int scroll_range() const;
    void set_scroll_position(int y);
    // Scrolls so that the last row is fully visible, now and after the
    // layout that the last change asked for.
    void scroll_to_end();
    // Total height of all rows.
    int content_height() const;
    // Rows currently laid out, [first, last).
    std::size_t first_shown() const { return first_visible; }
    std::size_t last_shown() const { return last_visible; }
    // The rows area and the scroll bar (empty when none is shown).
    const rect& rows_area() const { return view; }
    const rect& scroll_bar_area() const { return bar; }

    void arrange(const rect& area, skin_resources& resources) override;
    control* hit_test(point p) override;
    bool interactive() const override { return true; }
    void mouse_down(point p) override;
    void mouse_move(point p) override;
    void mouse_up(point p, bool inside) override;
    void mouse_wheel(int steps) override;
    void release_caches() override;

protected:
    void paint_children(painter& p, skin_resources& resources) override;
    void child_size_changed() override { tops_dirty = true; }

private:
    enum part { none = -1, up, down, thumb, track_before, track_after };
    void measure(skin_resources& resources);
    rect part_rect(part which) const;
    part part_at(point p) const;
    void paint_scroll_bar(painter& p, skin_resources& resources);

    // row_tops[i] is the top of row i relative to the first row; one more
    // entry than measured rows holds the total height.
    std::vector<int> row_tops{0};
    bool tops_dirty = false;
    int scroll_y = 0;
    bool stick_to_end = false;
    int header_pixels = 0;
    bool header = true;
    bool vscroll = false;
    int selection = -1;
    std::size_t first_visible = 0;
    std::size_t last_visible = 0;
    rect view;
    rect bar;
    part hot_part = none;
    part pushed_part = none;
    int drag_start_y = 0;
    int drag_start_scroll = 0;
};

} // namespace toolkit
