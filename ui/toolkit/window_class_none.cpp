// Display servers without a window class property: nothing to name.
#include "ui/toolkit/window_class.h"

namespace toolkit {

void set_window_class(SDL_Window*, std::string_view, std::string_view) {}

} // namespace toolkit
