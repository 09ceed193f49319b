#pragma once

#include "ui/toolkit/control.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/sdl_handles.h"

#include <string>
#include <vector>

namespace toolkit {

// `text` as it fits into `width` pixels in `font`: whole, or cut after a
// whole character and ended with "…".
std::string fitted_text(TTF_Font* font, const std::string& text, int width);
// `text` broken into lines no wider than `width` pixels, at any character
// (Chinese has no spaces to break at) and at newlines; a character wider
// than `width` still gets a line of its own.
std::vector<std::string> wrapped_lines(TTF_Font* font, const std::string& text, int width);

// The skin's `Label`: one line of text in a font and colour, centred
// vertically and aligned left, centre or right. The rendered text is cached
// while the label is shown and dropped when it scrolls out of view.
class label : public control {
public:
    label();
    std::string_view kind() const override { return "Label"; }
    attribute_result set_attribute(std::string_view name, std::string_view value,
                                   skin_resources& resources, std::string& error) override;

    argb text_color() const { return colour; }
    void set_text_color(argb c);
    // Font id of the skin; -1 is the default font.
    int font() const { return font_id; }
    void set_font(int id);
    text_align align() const { return alignment; }
    void set_align(text_align a);

    void set_text(std::string text) override;
    // Whether the last paint had to cut the text to fit (it then ends in
    // "…"); the full text is what a tooltip shows.
    bool text_cut() const { return cut; }
    int preferred_height(skin_resources& resources) const override;
    void release_caches() override;

    // Space between the text and a row's edges when a list sizes a label.
    static constexpr int row_padding = 6;

protected:
    void paint_content(painter& p, skin_resources& resources) override;
    // The colour the text is drawn in now; buttons vary it with their state.
    virtual argb current_text_color() const { return colour; }
    void paint_text(painter& p, skin_resources& resources, argb text_colour);

private:
    argb colour = 0xFF000000;
    int font_id = -1;
    text_align alignment;
    surface_ptr cached;
    argb cached_colour = 0;
    int cached_width = -1;
    bool cut = false;
};

} // namespace toolkit
