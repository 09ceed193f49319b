// The X11 way of shaping a window; CMake picks this file when X11 is there.
#include "ui/toolkit/window_shape.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <vector>

namespace toolkit {

bool inside_round_corners(int x, int y, extent size, extent corner) {
    const double rx = corner.width / 2.0;
    const double ry = corner.height / 2.0;
    // A corner without width or height rounds nothing; returning here also keeps the divisions
    // below from dividing by zero.
    if (rx <= 0 || ry <= 0) {
        return true;
    }
    // Testing the pixel's centre makes opposite edges come out as mirror images.
    const double px = x + 0.5;
    const double py = y + 0.5;
    // Distance into the nearest corner's ellipse, from its centre.
    const double dx = px < rx ? rx - px : px > size.width - rx ? px - (size.width - rx) : 0;
    const double dy = py < ry ? ry - py : py > size.height - ry ? py - (size.height - ry) : 0;
    // Only a pixel within both a side band and a top or bottom band can be cut: with a 10x10
    // corner, (0, 0) gives 0.81 + 0.81 and is outside, (1, 1) gives 0.49 + 0.49 and is inside.
    return dx == 0 || dy == 0 || (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0;
}

void set_round_corners(SDL_Window* window, extent size, extent corner) {
    if (corner.width <= 0 || corner.height <= 0 || size.width <= 0 || size.height <= 0) {
        return;
    }
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct's layout, so it must be set before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base)) {
        return;
    }
    // One rectangle per row inside the corner bands, one for the middle.
    const int band = std::min((corner.height + 1) / 2, size.height / 2);
    std::vector<XRectangle> rows;
    auto add_row = [&](int y) {
        int left = 0;
        // Stopping at half the width keeps the mirrored row's width from going negative. Row 0 of
        // a 100-wide window with 10x10 corners gets left 3, width 94.
        while (left < size.width / 2 && !inside_round_corners(left, y, size, corner)) {
            ++left;
        }
        rows.push_back({static_cast<short>(left), static_cast<short>(y),
                        static_cast<unsigned short>(size.width - 2 * left), 1});
    };
    for (int y = 0; y < band; ++y) {
        add_row(y);
    }
    rows.push_back({0, static_cast<short>(band), static_cast<unsigned short>(size.width),
                    static_cast<unsigned short>(size.height - 2 * band)});
    for (int y = size.height - band; y < size.height; ++y) {
        add_row(y);
    }
    // ShapeSet replaces the previous outline, so calls after each resize do not add up.
    XShapeCombineRectangles(display, info.info.x11.window, ShapeBounding, 0, 0, rows.data(),
                            static_cast<int>(rows.size()), ShapeSet, Unsorted);
    // Xlib buffers requests; this sends the shape now.
    XFlush(display);
}

} // namespace toolkit
