#pragma once

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// One image as an attribute describes it: either a bare file name
// ("pic/min_hot_btn.png") or a description such as
// "file='pic/scrollbar.bmp' source='0,90,16,106' mask='#FFFF00FF' corner='2,2,2,2'".
struct image_description {
    std::string file;
    // Part of the image to draw; the whole image when absent.
    std::optional<rect> source;
    // Edges of the source that keep their size when the image is stretched.
    rect corner;
    // Pixels of this colour (alpha ignored) are transparent.
    std::optional<argb> mask;

    bool empty() const { return file.empty(); }
    bool operator==(const image_description&) const = default;
};

// Empty text means no image. On malformed text returns nothing and says why.
std::optional<image_description> parse_image_description(std::string_view text, std::string& error);

} // namespace toolkit
