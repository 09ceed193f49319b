// The X11 way of reading the resource database (where Xft.dpi lives); CMake
// picks this file when X11 is there.
#include "ui/toolkit/desktop_scale.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <cstring>

namespace toolkit {

std::string x_resources() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return {};
    }
    // SDL keeps its own connection to itself until a window exists; the
    // property is read at connection time, so a short one of our own costs
    // little.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    const char* text = XResourceManagerString(display);
    std::string resources = text != nullptr ? text : "";
    XCloseDisplay(display);
    return resources;
}

} // namespace toolkit
