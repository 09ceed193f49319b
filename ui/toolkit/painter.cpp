/*
 * Draws filled areas, gradients, frames, skin images and text into a 32-bit surface. Every pixel
 * goes out through fill or blit, and both keep to clip_rect: fill cuts its area and writes the
 * rows itself, while blit sets the clip on the surface and leaves the copying to SDL. Gradients
 * and borders are made of fills, images of up to nine blits, text of one blit under a narrowed
 * clip. Where sizes differ at a desktop scale other than 1, blit asks the stretch cache for a
 * filtered copy.
 */
#include "ui/toolkit/painter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace toolkit {
namespace {

// The pitch counts bytes and may be larger than four times the width, so the offset is added to a
// byte pointer before the cast.
Uint32* row_of(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// Mixes each colour channel by the source alpha; the 127 rounds to the nearest value. White at
// alpha 128 over black gives (255 * 128 + 127) / 255 = 128. An opaque destination stays opaque,
// since its alpha becomes a + (255 - a).
Uint32 blend(Uint32 dst, argb src) {
    const Uint32 a = alpha_of(src);
    if (a == 255) {
        return src;
    }
    const Uint32 inv = 255 - a;
    auto mix = [&](int shift) {
        Uint32 s = (src >> shift) & 0xFF;
        Uint32 d = (dst >> shift) & 0xFF;
        return ((s * a + d * inv + 127) / 255) << shift;
    };
    const Uint32 da = dst >> 24;
    const Uint32 out_a = a + (da * inv + 127) / 255;
    return (out_a << 24) | mix(16) | mix(8) | mix(0);
}

// Adding half of `steps` rounds the division: from 0 to 255, step 1 of 2 gives (255 + 1) / 2 =
// 128. A gradient one row high has zero steps and takes the top colour, which also avoids dividing
// by zero.
argb interpolate(argb top, argb bottom, int step, int steps) {
    if (steps <= 0) {
        return top;
    }
    auto channel = [&](int shift) {
        int t = static_cast<int>((top >> shift) & 0xFF);
        int b = static_cast<int>((bottom >> shift) & 0xFF);
        return static_cast<argb>(t + ((b - t) * step + steps / 2) / steps) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

} // namespace

// The cache owns the surface it returns, and a later call may clear the cache, so use the result
// before asking again. The key holds the image's address and not its pixels: an image changed in
// place would still get its old copy.
SDL_Surface* stretch_cache::get(SDL_Surface* image, const rect& source, extent size) {
    const key k{image,         source.left, source.top, source.right,
                source.bottom, size.width,  size.height};
    if (auto it = copies.find(k); it != copies.end()) {
        return it->second.get();
    }
    // A window resized again and again would otherwise keep every size.
    constexpr std::size_t budget = 64u << 20;
    // Four bytes a pixel: a 1920 x 1080 copy needs 8,294,400 bytes, so eight fit in the budget and
    // a ninth empties the cache first. A single copy above the budget is still made and kept.
    const std::size_t needed = static_cast<std::size_t>(size.width) * size.height * 4;
    if (bytes + needed > budget) {
        copies.clear();
        bytes = 0;
    }
    surface_ptr copy = make_surface(size.width, size.height);
    SDL_Surface* from = image;
    surface_ptr converted;
    // SDL's linear stretch wants both surfaces in the same 32-bit format. The converted image
    // lives only for this call.
    if (image->format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted.reset(SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_ARGB8888, 0));
        from = converted.get();
    }
    SDL_Rect src{source.left, source.top, source.width(), source.height()};
    // A failed copy is neither stored nor counted, so the next call tries again; blit then falls
    // back to SDL's plain scaling.
    if (!copy || from == nullptr || SDL_SoftStretchLinear(from, &src, copy.get(), nullptr) != 0) {
        return nullptr;
    }
    SDL_SetSurfaceBlendMode(copy.get(), SDL_BLENDMODE_BLEND);
    bytes += needed;
    return (copies[k] = std::move(copy)).get();
}

// Keeps both pointers without owning them; `target` must not be null, as its size gives the first
// clip.
painter::painter(SDL_Surface* target, double scale_, stretch_cache* stretched)
    : surface(target), clip_rect{0, 0, target->w, target->h}, scale(scale_), smooth(stretched) {}

rect painter::narrow_clip(const rect& r) {
    rect old = clip_rect;
    clip_rect = clip_rect.intersect(r);
    return old;
}

// Replaces the clip, so it can widen it again, unlike narrow_clip. The cut to the surface must
// stay: fill writes to memory with no other bounds check.
void painter::set_clip(const rect& r) {
    clip_rect = r.intersect(rect{0, 0, surface->w, surface->h});
}

void painter::fill(const rect& r, argb colour) {
    rect area = r.intersect(clip_rect);
    if (area.empty() || alpha_of(colour) == 0) {
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        Uint32* row = row_of(surface, y);
        if (alpha_of(colour) == 255) {
            std::fill(row + area.left, row + area.right, colour);
        } else {
            for (int x = area.left; x < area.right; ++x) {
                row[x] = blend(row[x], colour);
            }
        }
    }
}

// Colours are counted from r.top, not from the clipped area, so a partial repaint gives each row
// the same colour as a full one. With 11 rows, steps is 10 and row 10 is exactly `bottom`.
void painter::gradient(const rect& r, argb top, argb bottom) {
    const int steps = r.height() - 1;
    rect area = r.intersect(clip_rect);
    for (int y = area.top; y < area.bottom; ++y) {
        fill({area.left, y, area.right, y + 1}, interpolate(top, bottom, y - r.top, steps));
    }
}

void painter::border(const rect& r, argb colour, int size) {
    if (size <= 0) {
        return;
    }
    // Caps the thickness at just over half the rectangle: size 50 in a 10 x 10 box becomes 6, and
    // the strips then cover the whole box.
    size = std::min({size, r.width() / 2 + 1, r.height() / 2 + 1});
    fill({r.left, r.top, r.right, r.top + size}, colour);
    fill({r.left, r.bottom - size, r.right, r.bottom}, colour);
    // The sides leave out the rows of the top and bottom strips, so that a translucent colour is
    // not blended twice in the corners.
    fill({r.left, r.top + size, r.left + size, r.bottom - size}, colour);
    fill({r.right - size, r.top + size, r.right, r.bottom - size}, colour);
}

void painter::blit(SDL_Surface* source, rect from, rect to) {
    if (from.empty() || to.empty() || to.intersect(clip_rect).empty()) {
        return;
    }
    SDL_Rect src{from.left, from.top, from.width(), from.height()};
    SDL_Rect dst{to.left, to.top, to.width(), to.height()};
    SDL_Rect clip{clip_rect.left, clip_rect.top, clip_rect.width(), clip_rect.height()};
    SDL_SetClipRect(surface, &clip);
    // Equal sizes are copied pixel for pixel. Otherwise the smooth copy is used if there is one,
    // and SDL_BlitScaled serves scale 1, a painter without a cache and a failed copy.
    if (src.w == dst.w && src.h == dst.h) {
        SDL_BlitSurface(source, &src, surface, &dst);
    } else if (SDL_Surface* copy = smooth != nullptr && scale != 1.0
                                       ? smooth->get(source, from, {to.width(), to.height()})
                                       : nullptr) {
        SDL_BlitSurface(copy, nullptr, surface, &dst);
    } else {
        SDL_BlitScaled(source, &src, surface, &dst);
    }
    // Resets the clip to the whole surface, not to one set on it before the call.
    SDL_SetClipRect(surface, nullptr);
}

void painter::image(SDL_Surface* img, const image_description& spec, const rect& dest) {
    if (img == nullptr || dest.empty()) {
        return;
    }
    // A source reaching past the image is cut to the image, never read beyond it.
    rect src = spec.source.value_or(rect{0, 0, img->w, img->h}).intersect({0, 0, img->w, img->h});
    if (src.empty()) {
        return;
    }
    // `corner` is read as four edge widths, not as a rectangle. Left and top get at most half,
    // right and bottom at most what remains, so the pieces never overlap: edges of 8 and 8 in a
    // source 10 wide become 5 and 5.
    const rect& c = spec.corner;
    int left = std::min({c.left, src.width() / 2, dest.width() / 2});
    int right = std::min({c.right, src.width() - left, dest.width() - left});
    int top = std::min({c.top, src.height() / 2, dest.height() / 2});
    int bottom = std::min({c.bottom, src.height() - top, dest.height() - top});
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        blit(img, src, dest);
        return;
    }
    // The corners keep their look on the screen: as large as the scale makes them.
    auto grown = [this](int edge) { return static_cast<int>(std::lround(edge * scale)); };
    // The grown edges must fit the destination again. An edge of 5 at scale 1.5 grows to 8, but in
    // a destination 12 wide both sides are cut to 6, and the middle column, now without width, is
    // skipped by blit.
    const int dleft = std::min(grown(left), dest.width() / 2);
    const int dright = std::min(grown(right), dest.width() - dleft);
    const int dtop = std::min(grown(top), dest.height() / 2);
    const int dbottom = std::min(grown(bottom), dest.height() - dtop);
    const int sx[4] = {src.left, src.left + left, src.right - right, src.right};
    const int sy[4] = {src.top, src.top + top, src.bottom - bottom, src.bottom};
    const int dx[4] = {dest.left, dest.left + dleft, dest.right - dright, dest.right};
    const int dy[4] = {dest.top, dest.top + dtop, dest.bottom - dbottom, dest.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            blit(img, {sx[col], sy[row], sx[col + 1], sy[row + 1]},
                 {dx[col], dy[row], dx[col + 1], dy[row + 1]});
        }
    }
}

void painter::text(SDL_Surface* text_surface, const rect& box, text_align align) {
    if (text_surface == nullptr) {
        return;
    }
    int x = box.left;
    if (align == text_align::center) {
        x = box.left + (box.width() - text_surface->w) / 2;
    } else if (align == text_align::right) {
        x = box.right - text_surface->w;
    }
    // Text wider than its box starts at the left edge and is cut at the right.
    x = std::max(x, box.left);
    // For text taller than its box this lies above box.top, and the narrowed clip cuts it at both
    // top and bottom.
    int y = box.top + (box.height() - text_surface->h) / 2;
    rect old = narrow_clip(box);
    blit(text_surface, {0, 0, text_surface->w, text_surface->h},
         {x, y, x + text_surface->w, y + text_surface->h});
    clip_rect = old;
}

surface_ptr render_text(TTF_Font* font, std::string_view text, argb colour) {
    if (font == nullptr || text.empty()) {
        return nullptr;
    }
    // SDL_ttf reads up to a terminating zero, which a string_view need not have, hence the copy. A
    // failed rendering gives null, which painter::text skips.
    std::string line(text);
    SDL_Color c{red_of(colour), green_of(colour), blue_of(colour), alpha_of(colour)};
    surface_ptr rendered(TTF_RenderUTF8_Blended(font, line.c_str(), c));
    if (rendered) {
        SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_BLEND);
    }
    return rendered;
}

} // namespace toolkit
