/*
 * Ties SDL surfaces, windows and SDL_ttf fonts to unique_ptr, so that each is released by its
 * library's own call when its owner goes.
 */
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <memory>

namespace toolkit {

struct surface_deleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct font_deleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct window_deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;
using font_ptr = std::unique_ptr<TTF_Font, font_deleter>;
using sdl_window_ptr = std::unique_ptr<SDL_Window, window_deleter>;

// A 32-bit ARGB surface, the only pixel format the painter works in.
inline surface_ptr make_surface(int width, int height) {
    // SDL reports failure with null, which becomes an empty surface_ptr for the caller to test.
    return surface_ptr(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
}

} // namespace toolkit
