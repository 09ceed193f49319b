#pragma once

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/image_description.h"
#include "ui/toolkit/sdl_handles.h"

#include <map>
#include <string_view>
#include <tuple>

namespace toolkit {

enum class text_align { left, center, right };

// Skin images stretched smoothly to a size, kept while they are drawn again
// and again: at a desktop scale above 1 every image is drawn larger than it
// is, and filtering it anew for every repaint would cost each frame.
class stretch_cache {
public:
    // `image`'s part `source` at `size`, filtered linearly; null when SDL
    // cannot make the copy.
    SDL_Surface* get(SDL_Surface* image, const rect& source, extent size);

private:
    using key = std::tuple<SDL_Surface*, int, int, int, int, int, int>;
    std::map<key, surface_ptr> copies;
    std::size_t bytes = 0;
};

// Draws into a 32-bit ARGB surface, clipped to a rectangle. Colours with an
// alpha below 255 are blended over what is there.
class painter {
public:
    // `scale` is the desktop's scale: image corners grow with it, and
    // images drawn larger than they are are filtered smoothly through
    // `stretched` (given when `scale` is not 1) instead of repeating pixels.
    explicit painter(SDL_Surface* target, double scale = 1.0, stretch_cache* stretched = nullptr);

    rect clip() const { return clip_rect; }
    // Narrows the clip to its intersection with `r`; returns the old clip so
    // that the caller can put it back.
    rect narrow_clip(const rect& r);
    void set_clip(const rect& r);

    void fill(const rect& r, argb colour);
    // Top colour at the first row, bottom colour at the last.
    void gradient(const rect& r, argb top, argb bottom);
    // A frame of `size` pixels inside `r`.
    void border(const rect& r, argb colour, int size);
    // Stretches the source part that `spec` names of `image` over `dest`, keeping the
    // corner edges at their size.
    void image(SDL_Surface* image, const image_description& spec, const rect& dest);
    // Draws `text_surface` inside `box` with the given horizontal alignment,
    // centred vertically.
    void text(SDL_Surface* text_surface, const rect& box, text_align align);

    SDL_Surface* target() const { return surface; }

private:
    void blit(SDL_Surface* source, rect from, rect to);
    SDL_Surface* surface;
    rect clip_rect;
    double scale;
    stretch_cache* smooth;
};

// Renders one line of UTF-8 text; null for empty text or a missing font.
surface_ptr render_text(TTF_Font* font, std::string_view text, argb colour);

} // namespace toolkit
