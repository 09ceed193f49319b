// The X11 way of naming a window's class; CMake picks this file when X11 is
// there. SDL itself writes one name into both halves of WM_CLASS.
#include "ui/toolkit/window_class.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <string>

namespace toolkit {

void set_window_class(SDL_Window* window, std::string_view instance,
                      std::string_view program_class) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    std::string name(instance);
    std::string type(program_class);
    XClassHint hint{name.data(), type.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
}

} // namespace toolkit
