#pragma once

#include "ui/toolkit/geometry.h"

struct SDL_Window;

namespace toolkit {

// Cuts the window's corners round, where the display server can shape
// windows (X11 with the SHAPE extension); elsewhere the window stays
// rectangular. `corner` is the width and height of the ellipse that rounds
// each corner, as the skin's "roundcorner" gives it. Call again after every
// resize.
void set_round_corners(SDL_Window* window, extent size, extent corner);

// Whether the pixel at (x, y) of a window of `size` lies inside the rounded
// outline.
bool inside_round_corners(int x, int y, extent size, extent corner);

} // namespace toolkit
