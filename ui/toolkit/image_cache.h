#pragma once

#include "ui/toolkit/image_description.h"
#include "ui/toolkit/sdl_handles.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace toolkit {

class skin_archive;

// Decoded images of one skin, by file and mask colour. Every image is kept
// as ARGB with the mask colour already made transparent.
class image_cache {
public:
    explicit image_cache(const skin_archive& archive);

    // Decodes the image on first use. Null with an error naming the file when
    // the archive lacks it or it is no image.
    SDL_Surface* get(const image_description& spec, std::string& error);
    // Only what is cached already; never decodes.
    SDL_Surface* find(const image_description& spec) const;

    // Largest width or height accepted, against decompression bombs.
    static constexpr int max_side = 8192;

private:
    const skin_archive& archive;
    std::map<std::pair<std::string, std::optional<argb>>, surface_ptr> images;
};

} // namespace toolkit
