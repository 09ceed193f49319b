#include "ui/toolkit/image_cache.h"

#include "ui/toolkit/skin_archive.h"

#include <SDL_image.h>

namespace toolkit {

image_cache::image_cache(const skin_archive& source) : archive(source) {}

SDL_Surface* image_cache::find(const image_description& spec) const {
    auto it = images.find({spec.file, spec.mask});
    return it == images.end() ? nullptr : it->second.get();
}

SDL_Surface* image_cache::get(const image_description& spec, std::string& error) {
    if (SDL_Surface* known = find(spec)) {
        return known;
    }
    auto bytes = archive.read(spec.file, error);
    if (!bytes) {
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    surface_ptr decoded(stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr);
    if (!decoded) {
        error = "image '" + spec.file + "' cannot be decoded: " + IMG_GetError();
        return nullptr;
    }
    if (decoded->w > max_side || decoded->h > max_side) {
        error = "image '" + spec.file + "' is too large";
        return nullptr;
    }
    surface_ptr image(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!image) {
        error = "image '" + spec.file + "' cannot be converted: " + SDL_GetError();
        return nullptr;
    }
    if (spec.mask) {
        const Uint32 key = *spec.mask & 0x00FFFFFFu;
        for (int y = 0; y < image->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * image->pitch);
            for (int x = 0; x < image->w; ++x) {
                if ((row[x] & 0x00FFFFFFu) == key) {
                    row[x] = 0;
                }
            }
        }
    }
    SDL_SetSurfaceBlendMode(image.get(), SDL_BLENDMODE_BLEND);
    SDL_Surface* raw = image.get();
    images[{spec.file, spec.mask}] = std::move(image);
    return raw;
}

} // namespace toolkit
