/*
 * Draws rows of paired horizontal bars and works out their geometry from the control's present
 * position and rows. Nothing of the layout is stored: painting asks the same public methods that
 * tests can call, so the two agree. The row height decides both bar bands, and the largest figure
 * sets the scale for every length. Setters only store a value and invalidate.
 */
#include "ui/toolkit/bar_chart.h"

#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/skin_resources.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

constexpr int text_gap = 4;

// Zero, negative, infinite and NaN figures count as no figure. This also keeps them out of the
// scale, where one infinity would shrink every other bar to nothing.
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
    if (name == "labelwidth" || name == "notewidth" || name == "rowheight") {
        auto number = parse_int(value);
        // A row height under min_row_height is refused here, whereas set_row_height raises it to
        // that limit. The two widths may be 0.
        const int least = name == "rowheight" ? min_row_height : 0;
        if (!number || *number < least || *number > 4096) {
            error = "bad " + std::string(name) + " '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        (name == "labelwidth"  ? label_width
         : name == "notewidth" ? note_width
                               : max_row_height) = *number;
        invalidate();
        return attribute_result::applied;
    }
    return control::set_attribute(name, value, resources, error);
}

void bar_chart::set_rows(std::vector<chart_row> rows) {
    // Equal rows cause no repaint. A NaN figure never equals itself, so rows holding one are
    // replaced each time.
    if (rows != entries) {
        entries = std::move(rows);
        invalidate();
    }
}

void bar_chart::set_text_color(argb c) {
    text_colour = c;
    invalidate();
}

void bar_chart::set_label_width(int w) {
    label_width = std::max(0, w);
    invalidate();
}

void bar_chart::set_note_width(int w) {
    note_width = std::max(0, w);
    invalidate();
}

void bar_chart::set_row_height(int h) {
    max_row_height = std::max(min_row_height, h);
    invalidate();
}

int bar_chart::bars_left() const {
    return position().left + label_width;
}

int bar_chart::bars_right() const {
    // When label and note leave no room, the right edge stops at the left one and the bar width is
    // 0, not negative.
    return std::max(bars_left(), position().right - note_width);
}

int bar_chart::row_pitch() const {
    if (entries.empty()) {
        return max_row_height;
    }
    const int share = position().height() / static_cast<int>(entries.size());
    // In a height of 200, 10 rows would get 20 each and are held to the default 16; 100 rows would
    // get 2 and are raised to 4, so only the first 50 fit. std::clamp needs its limits in order,
    // which the setters ensure by never storing a maximum under the minimum.
    return std::clamp(share, min_row_height, max_row_height);
}

double bar_chart::scale_end() const {
    double end = 0;
    for (const chart_row& row : entries) {
        for (const auto& figure : {row.main, row.second}) {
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
    const int scale = bars_right() - bars_left();
    const auto length = static_cast<int>(std::lround(*figure / end * scale));
    // With 200 pixels and a largest figure of 50, a 20 gives 80 pixels, while 0.1 rounds to 0 and
    // is raised to 1. The inner max keeps the limits in order when there is no width.
    return std::clamp(length, 1, std::max(1, scale));
}

rect bar_chart::main_bar_band(std::size_t index) const {
    const int pitch = row_pitch();
    const int thick = std::max(1, pitch * 9 / 16);
    const int thin = std::max(1, pitch * 3 / 16);
    // Centres the pair of bars in the row. A pitch of 16 gives 9 and 3 pixels with 2 above; a
    // pitch of 4 gives 2 and 1, the thin bar being saved from 0 by the max.
    const int top = position().top + static_cast<int>(index) * pitch + (pitch - thick - thin) / 2;
    return {bars_left(), top, bars_right(), top + thick};
}

rect bar_chart::second_bar_band(std::size_t index) const {
    const rect main = main_bar_band(index);
    // Must stay the same formula as in main_bar_band, which centres the row by it.
    const int thin = std::max(1, row_pitch() * 3 / 16);
    return {main.left, main.bottom, main.right, main.bottom + thin};
}

void bar_chart::paint_content(painter& p, skin_resources& resources) {
    const rect& area = position();
    const int pitch = row_pitch();
    TTF_Font* font = resources.fonts().get(-1);
    const bool with_text = pitch >= resources.fonts().line_height(-1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const chart_row& row = entries[i];
        const int row_top = area.top + static_cast<int>(i) * pitch;
        if (row_top >= area.bottom) {
            break;
        }
        const rect main = main_bar_band(i);
        const rect second = second_bar_band(i);
        if (shown_figure(row.main)) {
            p.fill({main.left, main.top, main.left + bar_length(row.main), main.bottom},
                   row.main_colour);
        } else {
            // The stub covers the height of both bars, so it stands apart from a very short bar.
            p.fill({main.left, main.top, main.left + stub_width, second.bottom}, row.main_colour);
        }
        if (shown_figure(row.second)) {
            p.fill({second.left, second.top, second.left + bar_length(row.second), second.bottom},
                   row.second_colour);
        }
        // Each mark moves the label 5 pixels to the right: it starts 4 pixels from the edge
        // without marks and 14 with two.
        int x = area.left + 1;
        for (argb mark : row.marks) {
            p.fill({x, main.top, x + mark_width, second.bottom}, mark);
            x += mark_width + 1;
        }
        // Comes after the bars and marks, so rows too low for text still show their colours.
        if (!with_text) {
            continue;
        }
        const rect line{x + text_gap - 1, row_top, bars_left() - text_gap, row_top + pitch};
        p.text(render_text(font, row.label, text_colour).get(), line, text_align::left);
        const rect note{bars_right() + text_gap, row_top, area.right, row_top + pitch};
        p.text(render_text(font, row.note, row.main_colour).get(), note, text_align::left);
    }
}

} // namespace toolkit
