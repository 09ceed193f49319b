#pragma once

#include <string_view>

struct SDL_Window;

namespace toolkit {

// Names the window's class for the desktop: task bars and docks match it to
// the program's desktop entry (X11's WM_CLASS: `instance` is res_name,
// `program_class` is res_class). Call before the window is first shown;
// where the display server has no such property, nothing happens.
void set_window_class(SDL_Window* window, std::string_view instance,
                      std::string_view program_class);

} // namespace toolkit
