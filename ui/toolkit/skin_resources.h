#pragma once

#include "ui/toolkit/font_set.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/skin_archive.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {

// The images of a vertical scroll bar, from the skin's "VScrollBar" default.
struct scroll_bar_images {
    enum part { button1, button2, thumb, rail, bk, part_count };
    enum state { normal, hot, pushed, disabled, state_count };
    std::array<std::array<image_description, state_count>, part_count> images;

    // Sets one image from an attribute name such as "thumbhotimage"; false
    // when the name is none of the twenty.
    bool set(std::string_view attribute, const image_description& spec);
};

// Everything the controls of one skin share: the archive, its fonts, its
// decoded images and the defaults that its Window files declare. Built once
// per window, used on the UI thread only.
class skin_resources {
public:
    // `scale` is the desktop's scale (1 = the skin's own pixels): every size,
    // font and image of the skin is made that much larger as it is read, so
    // that text is rendered at its final pixel size and stays sharp.
    static std::unique_ptr<skin_resources> open(std::span<const unsigned char> zip,
                                                std::string& error, double scale = 1.0);

    double scale() const { return factor; }
    // A length of the skin in pixels on this screen; never 0 for a length
    // that was not.
    int scaled(int length) const;

    const skin_archive& archive() const { return *zip; }
    font_set& fonts() { return font_table; }
    const font_set& fonts() const { return font_table; }
    image_cache& images() { return *image_table; }
    stretch_cache& stretched_images() { return stretched; }
    scroll_bar_images& scroll_bar() { return scroll_images; }
    const scroll_bar_images& scroll_bar() const { return scroll_images; }
    // What the skin's `text` attributes say in the user's language: the
    // builder passes every one through it. Unset, the skin's own texts stay.
    using text_translation = std::function<std::string(std::string_view)>;
    void set_text_translation(text_translation translate) { translation = std::move(translate); }
    std::string translated(std::string_view text) const {
        return translation ? translation(text) : std::string(text);
    }
    // Attributes a Default element gives every element of a kind.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>>&
    defaults() {
        return default_attributes;
    }

private:
    skin_resources() = default;
    double factor = 1.0;
    std::unique_ptr<skin_archive> zip;
    font_set font_table;
    std::unique_ptr<image_cache> image_table;
    stretch_cache stretched;
    scroll_bar_images scroll_images;
    text_translation translation;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>>
        default_attributes;
};

} // namespace toolkit
