#pragma once

#include "ui/toolkit/control.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {

class list_model;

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

    // Shows `model` (see list_model.h): one row per model row, built from
    // the skin's layout file `row_template`, with the text of column i in the
    // label named `column_labels[i]`. The rows, and with them the selection,
    // are built again whenever the model changes. False with an error naming
    // the file when the template cannot be built, lacks one of the labels or
    // has another number of them than the model has columns; the list is
    // then left as it was. The list must be in a window's tree. It reads the
    // model only here and when the model reports a change, so neither needs
    // to outlive the other as long as the model does not change once the
    // list is gone.
    bool set_model(list_model& model, std::string row_template,
                   std::vector<std::string> column_labels, std::string& error);

    // Index of the selected row, or -1.
    int current_selection() const { return selection; }
    // Selects a row and sends "itemselect" when the selection changed.
    // `take_focus` is accepted for symmetry with the old interface; the
    // keyboard focus stays where it is. False for a bad index.
    bool select_item(int index, bool take_focus = false);
    // The background of the selected row; a row gets its own background back
    // when the selection leaves it. 0, the default, leaves rows as they are.
    void set_selection_color(argb colour) { selection_colour = colour; }

    // The column titles above the rows, typically built from a template of
    // the skin; its fixed height (else its preferred one) becomes the
    // header's height. It is as wide as the rows, so that its columns line
    // up with theirs whether or not the scroll bar shows. Null removes it.
    void set_header(std::unique_ptr<control> titles);
    control* header_row() const { return header_control.get(); }

    // Rows marked as a range, for a list whose rows are read rather than
    // chosen (a log): a press marks its row, Shift with a press or a drag
    // extends the range from where it began, Ctrl+A marks every row. Marked
    // rows are drawn over `colour`. Off by default.
    void set_range_marking(argb colour);
    // The marked rows [first, last], or none.
    std::optional<std::pair<std::size_t, std::size_t>> marked_rows() const;
    void mark_rows(std::size_t first, std::size_t last);
    void mark_all();
    void clear_marks();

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
    bool focusable() const override { return true; }
    // Up and Down move the selection by a row, Home and Page Up select the
    // first row, End and Page Down the last, scrolling it into view. A list
    // without a selection colour shows no selection (a log): the same keys
    // scroll it instead.
    bool key_down(const key_event& k) override;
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
    void show_model();
    void highlight(int index);
    bool scroll_by_key(SDL_Keycode key);
    void scroll_into_view(int index);

    // row_tops[i] is the top of row i relative to the first row; one more
    // entry than measured rows holds the total height.
    std::optional<std::size_t> row_at_y(int y) const;
    argb mark_colour = 0;
    std::optional<std::size_t> mark_anchor;
    std::optional<std::size_t> mark_end;
    bool marking_drag = false;
    std::unique_ptr<control> header_control;
    std::vector<int> row_tops{0};
    bool tops_dirty = false;
    int scroll_y = 0;
    bool stick_to_end = false;
    int header_pixels = 0;
    bool header = true;
    bool vscroll = false;
    int selection = -1;
    argb selection_colour = 0;
    // The selected row's background before it was highlighted.
    argb unselected_colour = 0;
    list_model* model = nullptr;
    std::string row_template;
    std::vector<std::string> column_labels;
    std::size_t first_visible = 0;
    std::size_t last_visible = 0;
    rect view;
    rect bar;
    part hot_part = none;
    part pushed_part = none;
    int bar_pixels = 16;
    int button_pixels = 16;
    int thumb_pixels = 16;
    int step_pixels = 20;
    int drag_start_y = 0;
    int drag_start_scroll = 0;
};

} // namespace toolkit
