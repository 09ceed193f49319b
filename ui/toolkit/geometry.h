#pragma once

#include <algorithm>

namespace toolkit {

struct point {
    int x = 0;
    int y = 0;
    bool operator==(const point&) const = default;
};

struct extent {
    int width = 0;
    int height = 0;
    bool operator==(const extent&) const = default;
};

// Edges in pixels, right and bottom exclusive, as the skin writes them.
struct rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    rect intersect(const rect& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    }
    // The smallest rectangle holding both; an empty side does not count.
    rect unite(const rect& o) const {
        if (empty()) {
            return o;
        }
        if (o.empty()) {
            return *this;
        }
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    bool operator==(const rect&) const = default;
};

} // namespace toolkit
