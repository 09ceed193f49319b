/*
 * Turns the skin's hex colour text into one packed 32-bit value, shifting in four bits per digit
 * from the left.
 */
#include "ui/toolkit/colour.h"

namespace toolkit {

std::optional<argb> parse_colour(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if (text.size() != 8 && text.size() != 6) {
        return std::nullopt;
    }
    argb value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<argb>(digit);
    }
    // Six digits leave the top byte zero: "#102030" gives 0x00102030 here and becomes the opaque
    // 0xFF102030.
    if (text.size() == 6) {
        value |= 0xFF000000u;
    }
    return value;
}

} // namespace toolkit
