#pragma once

#include "ui/toolkit/colour.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/image_description.h"
#include "ui/toolkit/sdl_handles.h"

#include <string_view>

namespace toolkit {

enum class text_align { left, center, right };

// Draws into a 32-bit ARGB surface, clipped to a rectangle. Colours with an
// alpha below 255 are blended over what is there.
class painter {
public:
    explicit painter(SDL_Surface* target);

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
};

// Renders one line of UTF-8 text; null for empty text or a missing font.
surface_ptr render_text(TTF_Font* font, std::string_view text, argb colour);

} // namespace toolkit
