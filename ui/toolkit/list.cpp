#include "ui/toolkit/list.h"

#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/control_host.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list_model.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/skin_resources.h"

#include <algorithm>

namespace toolkit {
namespace {

constexpr int bar_width = 16;
constexpr int button_length = 16;
constexpr int min_thumb = 16;
// Pixels for one arrow key or arrow button step; a wheel step moves three of these.
constexpr int line_step = 20;

} // namespace

attribute_result list::set_attribute(std::string_view name, std::string_view value,
                                     skin_resources& resources, std::string& error) {
    if (name == "header" || name == "vscrollbar") {
        auto v = parse_bool(value);
        if (!v) {
            error = "bad flag '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (name == "header" ? header : vscroll) = *v;
        invalidate_layout();
        return attribute_result::applied;
    }
    return control::set_attribute(name, value, resources, error);
}

control* list::add(std::unique_ptr<control> row) {
    // Only the new row needs measuring: `measure` extends the table of tops.
    return control::add(std::move(row));
}

void list::remove_all() {
    control::remove_all();
    mark_anchor.reset();
    mark_end.reset();
    row_tops.assign(1, 0);
    tops_dirty = false;
    selection = -1;
    scroll_y = 0;
    first_visible = last_visible = 0;
}

// All checks come before the first change, so a failed call leaves the former model connected. The
// list stores only the address of `source`, which must therefore stay alive while it is attached.
bool list::set_model(list_model& source, std::string file, std::vector<std::string> labels,
                     std::string& error) {
    control_host* h = host();
    if (h == nullptr) {
        error = file + ": the list is in no window";
        return false;
    }
    if (labels.size() != source.column_count()) {
        error = file + ": " + std::to_string(labels.size()) + " labels for " +
                std::to_string(source.column_count()) + " columns";
        return false;
    }
    // Checked once here, so that filling the list cannot fail later: the
    // skin does not change while the program runs.
    const std::unique_ptr<control> sample = h->build_template(file, error);
    if (!sample) {
        return false;
    }
    for (const std::string& name : labels) {
        // show_model calls set_text on the result of find without a null test, which relies on
        // this check.
        if (dynamic_cast<label*>(sample->find(name)) == nullptr) {
            error = file + ": no Label named '" + name + "'";
            return false;
        }
    }
    // The former model must stop calling this list, or its changes would refill the rows from the
    // new one.
    if (model != nullptr) {
        model->on_change = nullptr;
    }
    model = &source;
    row_template = std::move(file);
    column_labels = std::move(labels);
    model->on_change = [this] { show_model(); };
    show_model();
    return true;
}

// Rebuilds every row on each change of the model, so selection and scroll position start afresh.
// Without a host the list is left empty.
void list::show_model() {
    remove_all();
    control_host* h = host();
    for (std::size_t r = 0; h != nullptr && r < model->row_count(); ++r) {
        std::string ignored;
        std::unique_ptr<control> row = h->build_template(row_template, ignored);
        if (!row) {
            break; // built once already in set_model
        }
        for (std::size_t c = 0; c < column_labels.size(); ++c) {
            row->find(column_labels[c])->set_text(model->text(r, c));
        }
        add(std::move(row));
    }
}

// Returns whether the index exists, not whether the selection changed: choosing the selected row
// again returns true but sends no notification.
bool list::select_item(int index, bool /*take_focus*/) {
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) {
        return false;
    }
    if (index != selection) {
        // highlight needs the old value of `selection` to restore that row's background, so it
        // runs before the assignment.
        highlight(index);
        selection = index;
        if (control_host* h = host()) {
            h->notify({"itemselect", this});
        }
    }
    return true;
}

bool list::key_down(const key_event& k) {
    if (mark_colour != 0 && k.ctrl() && !k.alt() && k.key == SDLK_a) {
        mark_all();
        return true;
    }
    if (k.ctrl() || k.alt()) {
        return false;
    }
    if (selection_colour == 0) {
        return scroll_by_key(k.key);
    }
    const int n = static_cast<int>(children.size());
    int target = selection;
    switch (k.key) {
    case SDLK_UP:
        target = selection < 0 ? n - 1 : selection - 1;
        break;
    case SDLK_DOWN:
        target = selection + 1;
        break;
    case SDLK_PAGEUP:
    case SDLK_HOME:
        target = 0;
        break;
    case SDLK_PAGEDOWN:
    case SDLK_END:
        target = n - 1;
        break;
    default:
        return false;
    }
    if (n > 0) {
        target = std::clamp(target, 0, n - 1);
        select_item(target);
        scroll_into_view(target);
    }
    return true;
}

bool list::scroll_by_key(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP:
        set_scroll_position(scroll_y - step_pixels);
        return true;
    case SDLK_DOWN:
        set_scroll_position(scroll_y + step_pixels);
        return true;
    case SDLK_PAGEUP:
        set_scroll_position(scroll_y - view.height());
        return true;
    case SDLK_PAGEDOWN:
        set_scroll_position(scroll_y + view.height());
        return true;
    case SDLK_HOME:
        set_scroll_position(0);
        return true;
    case SDLK_END:
        scroll_to_end();
        return true;
    default:
        return false;
    }
}

// Scrolls by the least amount that shows the row. With a view 60 high at position 0, a row from
// 100 to 120 moves the position to 60.
void list::scroll_into_view(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 >= row_tops.size() || tops_dirty) {
        // Not measured yet: the next layout puts the list at its end or start
        // anyway, and the row is measured then.
        return;
    }
    if (row_tops[i] < scroll_y) {
        set_scroll_position(row_tops[i]);
    } else if (row_tops[i + 1] > scroll_y + view.height()) {
        set_scroll_position(row_tops[i + 1] - view.height());
    }
}

void list::highlight(int index) {
    if (selection_colour == 0) {
        return;
    }
    // The old row gets its colour back before the new row's colour is saved, since one field holds
    // both in turn.
    if (selection >= 0) {
        children[static_cast<std::size_t>(selection)]->set_bk_color(unselected_colour);
    }
    control& row = *children[static_cast<std::size_t>(index)];
    unselected_colour = row.bk_color();
    row.set_bk_color(selection_colour);
}

void list::set_range_marking(argb colour) {
    mark_colour = colour;
    invalidate();
}

std::optional<std::pair<std::size_t, std::size_t>> list::marked_rows() const {
    if (!mark_anchor || !mark_end || children.empty()) {
        return std::nullopt;
    }
    const std::size_t last = children.size() - 1;
    return std::pair{std::min({*mark_anchor, *mark_end, last}),
                     std::min(std::max(*mark_anchor, *mark_end), last)};
}

void list::mark_rows(std::size_t first, std::size_t last) {
    if (children.empty()) {
        return;
    }
    mark_anchor = std::min(first, children.size() - 1);
    mark_end = std::min(last, children.size() - 1);
    invalidate();
}

void list::mark_all() {
    if (!children.empty()) {
        mark_rows(0, children.size() - 1);
    }
}

void list::clear_marks() {
    mark_anchor.reset();
    mark_end.reset();
    invalidate();
}

std::optional<std::size_t> list::row_at_y(int y) const {
    if (children.empty() || tops_dirty) {
        return std::nullopt;
    }
    const int offset = y - view.top + scroll_y;
    const std::size_t measured = row_tops.size() - 1;
    auto begin = row_tops.begin();
    auto after = std::upper_bound(begin, begin + static_cast<long>(measured) + 1, offset);
    if (after == begin) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(after - begin) - 1, measured - 1);
}

void list::set_header(std::unique_ptr<control> titles) {
    if (header_control) {
        if (control_host* h = host()) {
            h->forget(header_control.get());
        }
    }
    header_control = std::move(titles);
    if (header_control) {
        adopt(*header_control);
        header = true;
    }
    invalidate_layout();
}

void list::set_header_height(int pixels) {
    header_pixels = std::max(0, pixels);
    invalidate_layout();
}

int list::content_height() const {
    return row_tops.back();
}

// The largest valid scroll_y, which is 0 when all the rows fit.
int list::scroll_range() const {
    return std::max(0, content_height() - view.height());
}

void list::set_scroll_position(int y) {
    // An explicit position cancels a scroll_to_end that no layout has carried out yet.
    stick_to_end = false;
    y = std::clamp(y, 0, scroll_range());
    if (y != scroll_y) {
        scroll_y = y;
        invalidate_layout();
    }
}

// The end is not computed here, because rows added since the last layout have no measured height;
// arrange does it after measuring.
void list::scroll_to_end() {
    stick_to_end = true;
    invalidate_layout();
}

// row_tops holds one entry more than there are measured rows, so its size minus one is the first
// row still to measure. Heights of 20, hidden and 30 give 0, 20, 20, 50. Only a dirty table is
// measured from the start.
void list::measure(skin_resources& resources) {
    if (tops_dirty) {
        row_tops.assign(1, 0);
        tops_dirty = false;
    }
    for (std::size_t i = row_tops.size() - 1; i < children.size(); ++i) {
        const control& row = *children[i];
        int h = !row.visible()           ? 0
                : row.fixed_height() > 0 ? row.fixed_height()
                                         : row.preferred_height(resources);
        // Saturates instead of overflowing on absurd row heights.
        row_tops.push_back(std::min(row_tops.back() + h, 1 << 30));
    }
}

void list::arrange(const rect& area, skin_resources& resources) {
    set_position(area);
    measure(resources);
    view = area;
    if (header_control) {
        header_pixels = header_control->fixed_height() > 0
                            ? header_control->fixed_height()
                            : header_control->preferred_height(resources);
    }
    if (header) {
        view.top = std::min(view.bottom, view.top + header_pixels);
    }
    bar = {};
    // The bar, its buttons and the steps grow with the desktop's scale.
    bar_pixels = resources.scaled(bar_width);
    button_pixels = resources.scaled(button_length);
    thumb_pixels = resources.scaled(min_thumb);
    step_pixels = resources.scaled(line_step);
    if (vscroll && content_height() > view.height() && view.width() > bar_pixels) {
        bar = {view.right - bar_pixels, view.top, view.right, view.bottom};
        view.right -= bar_pixels;
    }
    if (header_control) {
        header_control->arrange({area.left, area.top, view.right, view.top}, resources);
    }
    if (stick_to_end) {
        scroll_y = scroll_range();
        stick_to_end = false;
    }
    scroll_y = std::clamp(scroll_y, 0, scroll_range());

    const std::size_t n = children.size();
    std::size_t first = 0;
    std::size_t last = 0;
    if (!view.empty() && n > 0) {
        // Row i spans [row_tops[i], row_tops[i + 1]).
        auto begin = row_tops.begin();
        first = static_cast<std::size_t>(
            std::upper_bound(begin, begin + static_cast<long>(n), scroll_y) - begin);
        first = first > 0 ? first - 1 : 0;
        last = static_cast<std::size_t>(
            std::lower_bound(begin, begin + static_cast<long>(n), scroll_y + view.height()) -
            begin);
    }
    // Rows that left the visible part keep no position and no cached text.
    for (std::size_t i = first_visible; i < std::min(last_visible, n); ++i) {
        if (i < first || i >= last) {
            children[i]->arrange({}, resources);
            children[i]->release_caches();
        }
    }
    first_visible = first;
    last_visible = last;
    for (std::size_t i = first; i < last; ++i) {
        control& row = *children[i];
        if (!row.visible()) {
            continue;
        }
        int top = view.top + row_tops[i] - scroll_y;
        row.arrange({view.left, top, view.right, view.top + row_tops[i + 1] - scroll_y}, resources);
    }
}

void list::paint_children(painter& p, skin_resources& resources) {
    if (header_control) {
        header_control->paint(p, resources);
    }
    rect old = p.narrow_clip(view);
    const auto marked = marked_rows();
    for (std::size_t i = first_visible; i < std::min(last_visible, children.size()); ++i) {
        if (marked && i >= marked->first && i <= marked->second) {
            p.fill(children[i]->position(), mark_colour);
        }
        children[i]->paint(p, resources);
    }
    p.set_clip(old);
    if (!bar.empty()) {
        paint_scroll_bar(p, resources);
    }
}

control* list::hit_test(point p) {
    if (!visible() || !position().contains(p)) {
        return nullptr;
    }
    if (header_control && header_control->position().contains(p)) {
        control* found = header_control->hit_test(p);
        return found != nullptr ? found : this;
    }
    if (view.contains(p)) {
        for (std::size_t i = first_visible; i < std::min(last_visible, children.size()); ++i) {
            if (control* found = children[i]->hit_test(p)) {
                return found;
            }
        }
    }
    return this;
}

rect list::part_rect(part which) const {
    if (bar.empty()) {
        return {};
    }
    const int button = std::min(button_pixels, bar.height() / 2);
    rect track{bar.left, bar.top + button, bar.right, bar.bottom - button};
    int thumb_h =
        std::min(track.height(),
                 std::max(thumb_pixels, content_height() > 0
                                            ? track.height() * view.height() / content_height()
                                            : track.height()));
    int range = scroll_range();
    int thumb_top = track.top + (range > 0 ? (track.height() - thumb_h) * scroll_y / range : 0);
    switch (which) {
    case up:
        return {bar.left, bar.top, bar.right, bar.top + button};
    case down:
        return {bar.left, bar.bottom - button, bar.right, bar.bottom};
    case thumb:
        return {bar.left, thumb_top, bar.right, thumb_top + thumb_h};
    case track_before:
        return {bar.left, track.top, bar.right, thumb_top};
    case track_after:
        return {bar.left, thumb_top + thumb_h, bar.right, track.bottom};
    case none:
        break;
    }
    return {};
}

list::part list::part_at(point p) const {
    for (part candidate : {up, down, thumb, track_before, track_after}) {
        if (part_rect(candidate).contains(p)) {
            return candidate;
        }
    }
    return none;
}

void list::mouse_down(point p) {
    pushed_part = part_at(p);
    if (pushed_part == none && mark_colour != 0 && view.contains(p)) {
        if (const auto row = row_at_y(p.y)) {
            // Shift keeps where the range began, as text views do.
            const bool extend = (SDL_GetModState() & KMOD_SHIFT) != 0 && mark_anchor;
            if (!extend) {
                mark_anchor = *row;
            }
            mark_end = *row;
            marking_drag = true;
            invalidate();
        }
        return;
    }
    switch (pushed_part) {
    case up:
        set_scroll_position(scroll_y - step_pixels);
        break;
    case down:
        set_scroll_position(scroll_y + step_pixels);
        break;
    case track_before:
        set_scroll_position(scroll_y - view.height());
        break;
    case track_after:
        set_scroll_position(scroll_y + view.height());
        break;
    case thumb:
        drag_start_y = p.y;
        drag_start_scroll = scroll_y;
        break;
    case none:
        break;
    }
    invalidate();
}

void list::mouse_move(point p) {
    if (marking_drag) {
        if (const auto row = row_at_y(std::clamp(p.y, view.top, view.bottom - 1))) {
            if (row != mark_end) {
                mark_end = *row;
                invalidate();
            }
        }
        return;
    }
    if (pushed_part == thumb) {
        rect t = part_rect(thumb);
        rect track{bar.left, part_rect(up).bottom, bar.right, part_rect(down).top};
        int free_pixels = track.height() - t.height();
        if (free_pixels > 0) {
            set_scroll_position(drag_start_scroll +
                                (p.y - drag_start_y) * scroll_range() / free_pixels);
        }
        return;
    }
    part now = bar.contains(p) ? part_at(p) : none;
    if (now != hot_part) {
        hot_part = now;
        invalidate();
    }
}

void list::mouse_up(point, bool) {
    marking_drag = false;
    pushed_part = none;
    invalidate();
}

void list::mouse_wheel(int steps) {
    set_scroll_position(scroll_y - steps * 3 * step_pixels);
}

void list::release_caches() {
    if (header_control) {
        header_control->release_caches();
    }
    for (std::size_t i = first_visible; i < std::min(last_visible, children.size()); ++i) {
        children[i]->release_caches();
    }
}

void list::paint_scroll_bar(painter& p, skin_resources& resources) {
    const scroll_bar_images& images = resources.scroll_bar();
    auto draw = [&](int image_part, part hit, const rect& r) {
        int state = scroll_bar_images::normal;
        if (!enabled()) {
            state = scroll_bar_images::disabled;
        } else if (hit != none && pushed_part == hit) {
            state = scroll_bar_images::pushed;
        } else if (hit != none && hot_part == hit) {
            state = scroll_bar_images::hot;
        }
        const image_description* spec = &images.images[image_part][state];
        if (spec->empty()) {
            spec = &images.images[image_part][scroll_bar_images::normal];
        }
        if (!spec->empty()) {
            std::string ignored;
            p.image(resources.images().get(*spec, ignored), *spec, r);
        }
    };
    draw(scroll_bar_images::bk, none, bar);
    draw(scroll_bar_images::button1, up, part_rect(up));
    draw(scroll_bar_images::button2, down, part_rect(down));
    rect t = part_rect(thumb);
    draw(scroll_bar_images::thumb, thumb, t);
    // The grip sits in the middle of the thumb at its own size.
    int cy = (t.top + t.bottom) / 2;
    const int half_grip = button_pixels / 2;
    rect grip{t.left, cy - half_grip, t.right, cy + half_grip};
    rect old = p.narrow_clip(t);
    draw(scroll_bar_images::rail, thumb, grip);
    p.set_clip(old);
}

} // namespace toolkit
