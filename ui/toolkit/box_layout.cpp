/*
 * Lays children out in two passes over the same list. The first adds up the fixed sizes and counts
 * the flexible children, and the second hands out places from a running offset. Both must skip
 * hidden children alike, or the shares would not add up.
 */
#include "ui/toolkit/box_layout.h"

#include <algorithm>

namespace toolkit {

void box_layout::arrange(const rect& area, skin_resources& resources) {
    set_position(area);
    const bool vertical = axis == direction::vertical;
    const int length = vertical ? area.height() : area.width();
    // Wide enough that no skin's sizes can overflow the sum.
    long long fixed_total = 0;
    int flex_count = 0;
    for (auto& child : children) {
        if (!child->visible()) {
            continue;
        }
        int fixed = vertical ? child->fixed_height() : child->fixed_width();
        if (fixed > 0) {
            fixed_total += fixed;
        } else {
            ++flex_count;
        }
    }
    // Fixed children are never shrunk: if they need more than the area, flexible ones get 0 and
    // later children run past its end.
    const int spare = static_cast<int>(std::max(0LL, length - fixed_total));
    const int share = flex_count > 0 ? spare / flex_count : 0;
    int flex_seen = 0;
    int offset = vertical ? area.top : area.left;
    for (auto& child : children) {
        if (!child->visible()) {
            // An empty place, so a child that was hidden does not keep its old one.
            child->arrange({}, resources);
            continue;
        }
        int along = vertical ? child->fixed_height() : child->fixed_width();
        if (along <= 0) {
            ++flex_seen;
            // With 100 pixels, 30 of them fixed, and three flexible children, 70 is shared as 23,
            // 23 and 24.
            along = flex_seen == flex_count ? spare - share * (flex_count - 1) : share;
        }
        int across = vertical ? child->fixed_width() : child->fixed_height();
        rect r;
        if (vertical) {
            int w = across > 0 ? std::min(across, area.width()) : area.width();
            r = {area.left, offset, area.left + w, offset + along};
        } else {
            int h = across > 0 ? std::min(across, area.height()) : area.height();
            r = {offset, area.top, offset + along, area.top + h};
        }
        child->arrange(r, resources);
        offset += along;
    }
}

int box_layout::preferred_height(skin_resources& resources) const {
    if (fixed_height() > 0) {
        return fixed_height();
    }
    int result = 0;
    for (const auto& child : children) {
        if (!child->visible()) {
            continue;
        }
        int h =
            child->fixed_height() > 0 ? child->fixed_height() : child->preferred_height(resources);
        // Visible children of 40 and 20 give 60 when stacked and 40 side by side.
        result = axis == direction::vertical ? result + h : std::max(result, h);
    }
    return result;
}

} // namespace toolkit
