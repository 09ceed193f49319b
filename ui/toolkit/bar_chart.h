#pragma once

#include "ui/toolkit/control.h"

#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// One row of a bar chart: a thick bar and a thin one under it, both on the
// chart's one scale, with a label to their left and a note to their right.
struct chart_row {
    std::string label;
    // A row without a figure draws a short stub in `main_colour`, so that
    // its colour still marks it where the text does not fit.
    std::optional<double> main;
    std::optional<double> second;
    argb main_colour = 0xFF1768B0;
    argb second_colour = 0xFF4A8FCB;
    // A figure marked on the thick bar as a short upright tick in
    // `tail_colour` (a slow tail beside the mean, say); on the same scale.
    std::optional<double> tail;
    argb tail_colour = 0xFF222222;
    // Drawn in `main_colour`.
    std::string note;
    // Small squares before the label, left to right.
    std::vector<argb> marks;
    bool operator==(const chart_row&) const = default;
};

// The skin's `BarChart`: horizontal bars, one row per entry in the order
// given, every figure of every row on one scale whose end is the largest
// figure. Every row is `rowheight` pixels high (at least `min_row_height`,
// enough for its label), so that any number of rows stays readable: rows
// that do not fit scroll, with the mouse wheel, the scroll bar's track at
// the right edge, or the keys while the chart has the focus (Up, Down, Page
// Up, Page Down, Home, End). Labels and notes that do not fit end in "…".
class bar_chart : public control {
public:
    std::string_view kind() const override { return "BarChart"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;

    // New rows keep the scroll position, so that a chart that grows while
    // a race runs stays where the user looks.
    void set_rows(std::vector<chart_row> rows);
    const std::vector<chart_row>& rows() const { return entries; }

    argb text_color() const { return text_colour; }
    void set_text_color(argb c);
    void set_label_width(int w);
    void set_note_width(int w);
    void set_row_height(int h);

    // The geometry of the last layout, for drawing and for tests.
    // The columns the bars may fill (the scale's end is `right`).
    int bars_left() const;
    int bars_right() const;
    // Height of one row.
    int row_pitch() const { return row_height; }
    // Length in pixels of a figure on the present scale: 0 for none, at
    // least 1 for any positive figure.
    int bar_length(std::optional<double> figure) const;
    // Rows of the thick and the thin bar of row `index` (top inclusive,
    // bottom exclusive) where they are drawn now, scrolled or not, shown or
    // not.
    rect main_bar_band(std::size_t index) const;
    rect second_bar_band(std::size_t index) const;

    // Pixels scrolled from the top, and the most that can be.
    int scroll_position() const { return scroll_y; }
    int scroll_range() const;
    void set_scroll_position(int y);
    // The scroll bar's track at the right edge; empty when every row fits.
    rect scroll_bar_area() const;
    rect scroll_thumb() const;

    void arrange(const rect& area, skin_resources& resources) override;
    bool interactive() const override { return true; }
    bool focusable() const override { return true; }
    void mouse_down(point p) override;
    void mouse_wheel(int steps) override;
    bool key_down(const key_event& k) override;

    // At the skin's own scale; drawn larger at a larger desktop scale.
    static constexpr int min_row_height = 16;
    static constexpr int mark_width = 4;
    static constexpr int stub_width = 4;
    static constexpr int scroll_bar_width = 8;
    static constexpr argb scroll_track = 0xFFEEF1F5;
    static constexpr argb scroll_thumb_colour = 0xFF6F7B8A;

protected:
    void paint_content(painter& p, skin_resources& resources) override;

private:
    double scale_end() const;
    int px(int length) const;
    std::vector<chart_row> entries;
    argb text_colour = 0xFF3E3E42;
    int label_width = 110;
    int note_width = 110;
    int row_height = 16;
    int scroll_y = 0;
    double scale = 1.0;
};

} // namespace toolkit
