/*
 * Shows a single line of text, shortened to the label's width, and keeps the rendered surface
 * between paints. The surface depends on text, font, colour and width: a new text or font drops it
 * at once, while paint_text compares colour and width itself before reusing it. The two free
 * functions fit text to a width by cutting or by wrapping, and both step through whole UTF-8
 * characters so that none is split.
 */
#include "ui/toolkit/label.h"

#include "core/utf8.h"
#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/skin_resources.h"

#include <algorithm>
#include <vector>

namespace toolkit {

// Without a font, or when measuring fails, the text comes back whole.
std::string fitted_text(TTF_Font* font, const std::string& text, int width) {
    int w = 0;
    int h = 0;
    if (font == nullptr || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0 || w <= width) {
        return text;
    }
    // The longest start of whole characters that fits with the ellipsis:
    // found by halving, since measuring costs a layout of the text.
    std::vector<std::size_t> ends;
    // ends[k - 1] is the byte length of the first k characters: "a网b" gives 1, 4, 5. Advancing by
    // at least one byte keeps malformed text from looping forever.
    for (std::size_t i = 0; i < text.size();) {
        char32_t ignored = 0;
        i += std::max<std::size_t>(1,
                                   utf8_sequence_length(std::string_view(text).substr(i), ignored));
        ends.push_back(std::min(i, text.size()));
    }
    const std::string ellipsis = "…";
    std::size_t low = 0;
    std::size_t high = ends.size();
    while (low < high) {
        // `mid` rounds up so that the range shrinks on each pass: with low 3 and high 4 it is 4,
        // whereas rounding down would give 3 and `low = mid` would repeat endlessly.
        const std::size_t mid = (low + high + 1) / 2;
        const std::string candidate = text.substr(0, ends[mid - 1]) + ellipsis;
        if (TTF_SizeUTF8(font, candidate.c_str(), &w, &h) == 0 && w <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // When not even one character fits, the ellipsis stands alone, even if it is itself wider than
    // `width`.
    return (low == 0 ? std::string() : text.substr(0, ends[low - 1])) + ellipsis;
}

// Breaks between any two characters, not at spaces. The result has at least one line, and a final
// newline adds an empty one: "a\n" gives "a" and "".
std::vector<std::string> wrapped_lines(TTF_Font* font, const std::string& text, int width) {
    std::vector<std::string> lines(1);
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t ignored = 0;
        // ASCII, and a byte that starts no well-formed character, stand
        // alone: a broken sequence must not swallow the newline after it.
        const std::size_t len = std::max<std::size_t>(
            1, utf8_sequence_length(std::string_view(text).substr(i), ignored));
        std::string ch = text.substr(i, len);
        i += len;
        if (ch == "\n") {
            lines.emplace_back();
            continue;
        }
        std::string candidate = lines.back() + ch;
        int w = 0;
        int h = 0;
        // The whole line is measured again for each character, since widths need not add up. A
        // character too wide for an empty line is still placed there, so no blank line precedes
        // it.
        if (font != nullptr && TTF_SizeUTF8(font, candidate.c_str(), &w, &h) == 0 && w > width &&
            !lines.back().empty()) {
            lines.push_back(ch);
        } else {
            lines.back() = candidate;
        }
    }
    return lines;
}

label::label() : alignment(text_align::left) {}

// A bad value leaves the label as it was and fills `error`; names not handled here go on to
// control.
attribute_result label::set_attribute(std::string_view name, std::string_view value,
                                      skin_resources& resources, std::string& error) {
    if (name == "text") {
        set_text(std::string(value));
        return attribute_result::applied;
    }
    if (name == "textcolor") {
        auto c = parse_colour(value);
        if (!c) {
            error = "bad colour '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        set_text_color(*c);
        return attribute_result::applied;
    }
    if (name == "font") {
        auto id = parse_int(value);
        if (!id || *id < 0) {
            error = "bad font id '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        set_font(*id);
        return attribute_result::applied;
    }
    if (name == "align") {
        if (value == "left") {
            set_align(text_align::left);
        } else if (value == "center") {
            set_align(text_align::center);
        } else if (value == "right") {
            set_align(text_align::right);
        } else {
            error = "bad alignment '" + std::string(value) + "'";
            return attribute_result::bad_value;
        }
        return attribute_result::applied;
    }
    return control::set_attribute(name, value, resources, error);
}

// `cached` can stay, because paint_text notices the different colour.
void label::set_text_color(argb c) {
    if (c != colour) {
        colour = c;
        invalidate();
    }
}

void label::set_font(int id) {
    if (id != font_id) {
        font_id = id;
        // paint_text does not compare fonts, so the old surface would go on being shown without
        // this.
        cached.reset();
        invalidate();
    }
}

// Alignment only places the finished surface, so the cache remains valid.
void label::set_align(text_align a) {
    alignment = a;
    invalidate();
}

void label::set_text(std::string text) {
    // `this->text()` is needed because the parameter hides the method. Setting an equal text keeps
    // the surface.
    if (text != this->text()) {
        cached.reset();
        control::set_text(std::move(text));
    }
}

int label::preferred_height(skin_resources& resources) const {
    if (fixed_height() > 0) {
        return fixed_height();
    }
    return resources.fonts().line_height(font_id) + resources.scaled(row_padding);
}

void label::release_caches() {
    cached.reset();
    cached_width = -1;
}

void label::paint_content(painter& p, skin_resources& resources) {
    paint_text(p, resources, current_text_color());
}

void label::paint_text(painter& p, skin_resources& resources, argb text_colour) {
    if (text().empty()) {
        return;
    }
    // Only the width counts, so a label that merely moves reuses its surface.
    if (!cached || cached_colour != text_colour || cached_width != position().width()) {
        TTF_Font* font = resources.fonts().get(font_id);
        const std::string shown = fitted_text(font, text(), position().width());
        cut = shown.size() != text().size();
        cached = render_text(font, shown, text_colour);
        cached_colour = text_colour;
        cached_width = position().width();
    }
    p.text(cached.get(), position(), alignment);
}

} // namespace toolkit
