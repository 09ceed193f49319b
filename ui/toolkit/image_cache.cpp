/*
 * Turns image descriptions into SDL surfaces that are decoded on first use and then shared. The
 * cheap path, check, goes by the size in the file header and leaves the pixels to get, which
 * decodes, makes the mask colour transparent and stores the surface. Both look at the remembered
 * surfaces and failures before they read the archive.
 */
#include "ui/toolkit/image_cache.h"

#include "ui/toolkit/image_decoder.h"
#include "ui/toolkit/skin_archive.h"

namespace toolkit {

image_cache::image_cache(const skin_archive& source) : archive(source) {}

SDL_Surface* image_cache::find(const image_description& spec) const {
    auto it = images.find({spec.file, spec.mask});
    return it == images.end() ? nullptr : it->second.get();
}

bool image_cache::check(const image_description& spec, std::string& error) {
    // The header does not depend on the mask, so one sound header counts for the file under every
    // mask. A file that passes here can still fail in get when its pixel data is broken.
    if (find(spec) != nullptr || checked.contains(spec.file)) {
        return true;
    }
    if (auto it = failed.find(spec.file); it != failed.end()) {
        error = it->second;
        return false;
    }
    auto bytes = archive.read(spec.file, error);
    if (!bytes) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    const std::optional<extent> size = peek_image_size({data, bytes->size()});
    if (size && size->width > 0 && size->height > 0 && size->width <= max_side &&
        size->height <= max_side) {
        checked.insert(spec.file);
        return true;
    }
    // No header that says enough: the decoder has the last word.
    return get(spec, error) != nullptr;
}

SDL_Surface* image_cache::get(const image_description& spec, std::string& error) {
    if (SDL_Surface* known = find(spec)) {
        return known;
    }
    if (auto it = failed.find(spec.file); it != failed.end()) {
        error = it->second;
        return nullptr;
    }
    auto bytes = archive.read(spec.file, error);
    if (!bytes) {
        return nullptr;
    }
    std::string why;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    surface_ptr image = decode_image({data, bytes->size()}, max_side, why);
    if (!image) {
        error = "image '" + spec.file + "' cannot be decoded: " + why;
        // Kept by file alone: decoding does not involve the mask, so another mask would fail the
        // same way.
        failed.emplace(spec.file, error);
        return nullptr;
    }
    if (spec.mask) {
        // Alpha is left out of the comparison: mask 0xFFFF00FF gives key 0x00FF00FF, which matches
        // a pixel 0x80FF00FF too. This relies on decode_image returning 32-bit ARGB pixels.
        const Uint32 key = *spec.mask & 0x00FFFFFFu;
        for (int y = 0; y < image->h; ++y) {
            // Rows are reached through pitch, which counts bytes and may include padding.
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
    // Taken before the move, which empties `image`. The map stays the owner, so callers must not
    // free the surface.
    SDL_Surface* raw = image.get();
    images[{spec.file, spec.mask}] = std::move(image);
    return raw;
}

} // namespace toolkit
