/*
 * Draws a scrolling list of rows, each with a label, colour marks, up to two bars, a tail mark and
 * a note, all bars measured on one common scale. Geometry is not stored: the bands, the scroll bar
 * and its thumb are worked out on demand from the control's position, the row height and the
 * scroll offset, so painting and mouse handling agree. arrange() has to run before painting, since
 * it takes over the display scale and fits the offset to the new area. Wheel, keys and clicks on
 * the scroll bar all move the offset through one clamping setter.
 */
#include "ui/toolkit/bar_chart.h"

#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/skin_resources.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

constexpr int text_gap = 4;

// A figure that is absent, NaN, infinite, zero or negative counts as not shown, so the scale and
// the divisions by it only meet finite positive numbers.
bool shown_figure(const std::optional<double>& figure) {
    return figure && std::isfinite(*figure) && *figure > 0;
}

} // namespace

attribute_result bar_chart::set_attribute(std::string_view name, std::string_view value,
                                          skin_resources& resources, std::string& error) {
    if (name == "textcolor") {
        auto c = parse_colour(value);
        if (!c) {
            error = "bad colour '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        set_text_color(*c);
        return attribute_result::applied;
    }
    // The three lengths share one check: the range applies to the number as written in the skin,
    // up to 4096, and the result is stored already scaled. The conditional expression below yields
    // the chosen field itself, so one assignment serves all three.
    if (name == "labelwidth" || name == "notewidth" || name == "rowheight") {
        auto number = parse_int(value);
        const int least = name == "rowheight" ? min_row_height : 0;
        if (!number || *number < least || *number > 4096) {
            error = "bad " + std::string(name) + " '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (name == "labelwidth"  ? label_width
         : name == "notewidth" ? note_width
                               : row_height) = resources.scaled(*number);
        invalidate();
        return attribute_result::applied;
    }
    return control::set_attribute(name, value, resources, error);
}

// Equal rows cause no repaint. A shorter list pulls the offset back: with rows 20 high in a height
// of 200, going from 50 rows to 30 lowers the range from 800 to 400, and an offset of 800 becomes
// 400.
void bar_chart::set_rows(std::vector<chart_row> rows) {
    if (rows != entries) {
        entries = std::move(rows);
        scroll_y = std::clamp(scroll_y, 0, scroll_range());
        invalidate();
    }
}

void bar_chart::set_text_color(argb c) {
    text_colour = c;
    invalidate();
}

// Takes the width as given, without the scaling that the skin attribute gets; a negative one
// becomes 0.
void bar_chart::set_label_width(int w) {
    label_width = std::max(0, w);
    invalidate();
}

void bar_chart::set_note_width(int w) {
    note_width = std::max(0, w);
    invalidate();
}

void bar_chart::set_row_height(int h) {
    row_height = std::max(min_row_height, h);
    invalidate();
}

// Scales a design length to pixels, never below 1 so that thin lines survive a small scale: 4 at
// 1.5 gives 6, 1 at 0.4 gives 1 instead of 0.
int bar_chart::px(int length) const {
    return std::max(1, static_cast<int>(std::lround(length * scale)));
}

void bar_chart::arrange(const rect& area, skin_resources& resources) {
    scale = resources.scale();
    control::arrange(area, resources);
    // Comes after the base class has arranged the control, because the range depends on the height
    // in position(): a taller area can leave the old offset past the end.
    scroll_y = std::clamp(scroll_y, 0, scroll_range());
}

// The largest offset: 20 rows of 24 make 480, so a height of 300 leaves 180, while 10 rows fit and
// give 0. The product is taken in 64 bits and capped before it is narrowed to int.
int bar_chart::scroll_range() const {
    const long long content = static_cast<long long>(entries.size()) * row_height;
    return static_cast<int>(std::clamp(content - position().height(), 0LL, 1LL << 30));
}

void bar_chart::set_scroll_position(int y) {
    y = std::clamp(y, 0, scroll_range());
    if (y != scroll_y) {
        scroll_y = y;
        invalidate();
    }
}

// An empty rectangle means that all rows fit; the other methods use that as their test for whether
// there is a scroll bar.
rect bar_chart::scroll_bar_area() const {
    if (scroll_range() == 0) {
        return {};
    }
    const rect& area = position();
    return {area.right - px(scroll_bar_width), area.top, area.right, area.bottom};
}

// The thumb's length is to the track as the visible height is to the content: 300 * 300 / 480
// gives 187, unless the minimum is larger. At the full offset of 180 its top is 113 below the
// track's, so it ends at the bottom. A track that is not empty implies a range above 0, so that
// divisor is never zero.
rect bar_chart::scroll_thumb() const {
    const rect track = scroll_bar_area();
    if (track.empty()) {
        return {};
    }
    const long long content = static_cast<long long>(entries.size()) * row_height;
    const int length = std::max(px(min_row_height),
                                static_cast<int>(track.height() * position().height() / content));
    const int top = track.top + static_cast<int>(static_cast<long long>(track.height() - length) *
                                                 scroll_y / scroll_range());
    return {track.left, top, track.right, top + length};
}

int bar_chart::bars_left() const {
    return position().left + label_width;
}

int bar_chart::bars_right() const {
    const int bar = scroll_bar_area().empty() ? 0 : px(scroll_bar_width);
    // Notes and scroll bar take their room from the bars. If too little is left, the span shrinks
    // to nothing instead of turning negative.
    return std::max(bars_left(), position().right - note_width - bar);
}

// Looks at all rows, not just the visible ones, so bars keep their length while the list scrolls.
// The result is 0 when there is no figure to show.
double bar_chart::scale_end() const {
    double end = 0;
    for (const chart_row& row : entries) {
        for (const auto& figure : {row.main, row.second, row.tail}) {
            if (shown_figure(figure)) {
                end = std::max(end, *figure);
            }
        }
    }
    return end;
}

int bar_chart::bar_length(std::optional<double> figure) const {
    const double end = scale_end();
    if (!shown_figure(figure) || end <= 0) {
        return 0;
    }
    const int length_of_scale = bars_right() - bars_left();
    // With a scale end of 60 and 300 pixels for the bars, a figure of 30 gives 150. One of 0.05
    // rounds to 0 and is raised to 1, so a shown figure leaves a trace.
    const auto length = static_cast<int>(std::lround(*figure / end * length_of_scale));
    return std::clamp(length, 1, std::max(1, length_of_scale));
}

// The band spans the whole scale; painting cuts it to the bar's length. A row height of 32 gives a
// main bar of 18 and a second of 6, with the remaining 8 split above and below.
rect bar_chart::main_bar_band(std::size_t index) const {
    const int thick = std::max(1, row_height * 9 / 16);
    const int thin = std::max(1, row_height * 3 / 16);
    const int top = position().top + static_cast<int>(index) * row_height - scroll_y +
                    (row_height - thick - thin) / 2;
    return {bars_left(), top, bars_right(), top + thick};
}

rect bar_chart::second_bar_band(std::size_t index) const {
    const rect main = main_bar_band(index);
    const int thin = std::max(1, row_height * 3 / 16);
    return {main.left, main.bottom, main.right, main.bottom + thin};
}

void bar_chart::mouse_down(point p) {
    const rect thumb = scroll_thumb();
    if (thumb.empty() || !scroll_bar_area().contains(p)) {
        return;
    }
    // A page is one row less than the visible height, so one row stays in sight as a landmark, but
    // at least one row. A click on the thumb itself moves nothing.
    const int page = std::max(row_height, position().height() - row_height);
    if (p.y < thumb.top) {
        set_scroll_position(scroll_y - page);
    } else if (p.y >= thumb.bottom) {
        set_scroll_position(scroll_y + page);
    }
}

// Positive steps move towards the top, three rows for each.
void bar_chart::mouse_wheel(int steps) {
    set_scroll_position(scroll_y - steps * 3 * row_height);
}

// Returns true for a scrolling key even when the list is already at its end, and false for
// anything with Ctrl or Alt, which is left unhandled here.
bool bar_chart::key_down(const key_event& k) {
    if (k.ctrl() || k.alt()) {
        return false;
    }
    const int page = std::max(row_height, position().height() - row_height);
    switch (k.key) {
    case SDLK_UP:
        set_scroll_position(scroll_y - row_height);
        return true;
    case SDLK_DOWN:
        set_scroll_position(scroll_y + row_height);
        return true;
    case SDLK_PAGEUP:
        set_scroll_position(scroll_y - page);
        return true;
    case SDLK_PAGEDOWN:
        set_scroll_position(scroll_y + page);
        return true;
    case SDLK_HOME:
        set_scroll_position(0);
        return true;
    case SDLK_END:
        set_scroll_position(scroll_range());
        return true;
    default:
        return false;
    }
}

void bar_chart::paint_content(painter& p, skin_resources& resources) {
    const rect& area = position();
    TTF_Font* font = resources.fonts().get(-1);
    const int mark = px(mark_width);
    const int stub = px(stub_width);
    const int gap = px(text_gap);
    // Only the rows that show: a list of hundreds costs what a screenful does.
    const std::size_t first = static_cast<std::size_t>(scroll_y / std::max(1, row_height));
    for (std::size_t i = first; i < entries.size(); ++i) {
        const chart_row& row = entries[i];
        const int row_top = area.top + static_cast<int>(i) * row_height - scroll_y;
        if (row_top >= area.bottom) {
            break;
        }
        const rect main = main_bar_band(i);
        const rect second = second_bar_band(i);
        if (shown_figure(row.main)) {
            p.fill({main.left, main.top, main.left + bar_length(row.main), main.bottom},
                   row.main_colour);
        } else {
            // Without a main figure a short stub across both bands keeps the row visible in its
            // colour.
            p.fill({main.left, main.top, main.left + stub, second.bottom}, row.main_colour);
        }
        if (shown_figure(row.second)) {
            p.fill({second.left, second.top, second.left + bar_length(row.second), second.bottom},
                   row.second_colour);
        }
        if (shown_figure(row.tail)) {
            const int x = main.left + bar_length(row.tail);
            // The tail is a thin upright line centred on its value and standing out above and
            // below the bars. It is drawn after them so that they do not cover it.
            p.fill({x - px(1), main.top - px(1), x + px(1), second.bottom + px(1)},
                   row.tail_colour);
        }
        // The marks line up from the left edge, and the label starts where they end, so more marks
        // leave it less width.
        int x = area.left + px(1);
        for (argb colour : row.marks) {
            p.fill({x, main.top, x + mark, second.bottom}, colour);
            x += mark + px(1);
        }
        const rect line{x + gap - 1, row_top, bars_left() - gap, row_top + row_height};
        p.text(render_text(font, fitted_text(font, row.label, line.width()), text_colour).get(),
               line, text_align::left);
        const int note_right = scroll_bar_area().empty() ? area.right : scroll_bar_area().left;
        const rect note{bars_right() + gap, row_top, note_right, row_top + row_height};
        p.text(render_text(font, fitted_text(font, row.note, note.width()), row.main_colour).get(),
               note, text_align::left);
    }
    if (const rect track = scroll_bar_area(); !track.empty()) {
        p.fill(track, scroll_track);
        p.fill(scroll_thumb(), scroll_thumb_colour);
    }
}

} // namespace toolkit
