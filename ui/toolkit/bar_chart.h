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
    argb main_colour = 0xFF1A86D2;
    argb second_colour = 0xFF8CC3E9;
    // Drawn in `main_colour`.
    std::string note;
    // Small squares before the label, left to right.
    std::vector<argb> marks;
    bool operator==(const chart_row&) const = default;
};

// The skin's `BarChart`: horizontal bars, one row per entry in the order
// given, every figure of every row on one scale whose end is the largest
// figure. Rows share the height; each is at most `rowheight` pixels and at
// least `min_row_height`, and rows that do not fit are cut off at the
// bottom. Text is drawn only where a row is as high as a line of the font.
class bar_chart : public control {
public:
    std::string_view kind() const override { return "BarChart"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;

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
    // Height of one row for the rows now set.
    int row_pitch() const;
    // Length in pixels of a figure on the present scale: 0 for none, at
    // least 1 for any positive figure.
    int bar_length(std::optional<double> figure) const;
    // Rows of the thick and the thin bar of row `index` (top inclusive,
    // bottom exclusive), whether or not the row is shown.
    rect main_bar_band(std::size_t index) const;
    rect second_bar_band(std::size_t index) const;

    static constexpr int min_row_height = 4;
    static constexpr int mark_width = 4;
    static constexpr int stub_width = 4;

protected:
    void paint_content(painter& p, skin_resources& resources) override;

private:
    double scale_end() const;
    std::vector<chart_row> entries;
    argb text_colour = 0xFF3E3E42;
    int label_width = 110;
    int note_width = 110;
    int max_row_height = 16;
};

} // namespace toolkit
