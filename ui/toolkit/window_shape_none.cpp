// Display servers without window shapes: windows stay rectangular.
#include "ui/toolkit/window_shape.h"

namespace toolkit {

bool inside_round_corners(int, int, extent, extent) {
    return true;
}
void set_round_corners(SDL_Window*, extent, extent) {}

} // namespace toolkit
