#pragma once

#include "ui/toolkit/image_description.h"
#include "ui/toolkit/sdl_handles.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace toolkit {

class skin_archive;

// Decoded images of one skin, by file and mask colour. Every image is kept
// as ARGB with the mask colour already made transparent.
class image_cache {
public:
    explicit image_cache(const skin_archive& archive);

    // Whether the image is there and is one, without decoding it where the
    // header says enough (PNG, BMP): the skin loader checks every image, and
    // a window's first frame needs only a few of them. False with an error
    // naming the file otherwise.
    bool check(const image_description& spec, std::string& error);
    // Decodes the image on first use. Null with an error naming the file when
    // the archive lacks it or it is no image; a failed image is not tried
    // again.
    SDL_Surface* get(const image_description& spec, std::string& error);
    // Only what is cached already; never decodes.
    SDL_Surface* find(const image_description& spec) const;

    // Largest width or height accepted, against decompression bombs.
    static constexpr int max_side = 8192;

private:
    const skin_archive& archive;
    std::map<std::pair<std::string, std::optional<argb>>, surface_ptr> images;
    // Files whose header was read and found sound, and files that failed.
    std::set<std::string, std::less<>> checked;
    std::map<std::string, std::string, std::less<>> failed;
};

} // namespace toolkit
