/*
 * Parses the text of an image attribute into an image_description, either as a bare file name or
 * as a list of quoted key and value pairs. Each value is validated as it is read, and the first
 * bad one ends the parse with an error that quotes it.
 */
#include "ui/toolkit/image_description.h"

#include "ui/toolkit/attribute_text.h"

namespace toolkit {

std::optional<image_description> parse_image_description(std::string_view text,
                                                         std::string& error) {
    image_description spec;
    // An equals sign marks the long form, so a bare file name cannot contain one. Empty text also
    // ends here and yields an empty description, whereas the long form must name a file.
    if (text.find('=') == std::string_view::npos) {
        spec.file = std::string(text);
        return spec;
    }
    auto pairs = parse_pairs(text, '\'');
    if (!pairs) {
        error = "malformed image description '" + std::string(text) + "'";
        return std::nullopt;
    }
    for (const auto& [key, value] : *pairs) {
        if (key == "file") {
            spec.file = value;
        } else if (key == "source") {
            spec.source = parse_rect(value);
            // The source must enclose some pixels: '0,90,16,106' is a 16 by 16 part starting at
            // (0, 90).
            if (!spec.source || spec.source->empty() || spec.source->left < 0 ||
                spec.source->top < 0) {
                error = "bad image source '" + value + "'";
                return std::nullopt;
            }
        } else if (key == "corner") {
            auto corner = parse_rect(value);
            // The four numbers are margins, not a rectangle with an area, so empty() would be the
            // wrong test: '2,2,2,2' is valid.
            if (!corner || corner->left < 0 || corner->top < 0 || corner->right < 0 ||
                corner->bottom < 0) {
                error = "bad image corner '" + value + "'";
                return std::nullopt;
            }
            spec.corner = *corner;
        } else if (key == "mask") {
            spec.mask = parse_colour(value);
            if (!spec.mask) {
                error = "bad image mask '" + value + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown image property '" + key + "'";
            return std::nullopt;
        }
    }
    if (spec.file.empty()) {
        error = "image description without a file";
        return std::nullopt;
    }
    return spec;
}

} // namespace toolkit
