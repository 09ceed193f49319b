#pragma once

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/sdl_handles.h"

#include <optional>
#include <span>
#include <string>

namespace toolkit {

// The skin's image formats, PNG and BMP, read straight from memory. libpng
// rather than SDL_image: the window needs only these two, and SDL_image's
// other codecs (TIFF, WebP, JPEG and what they pull in) cost every start of
// the program their loading and linking.

// The width and height that the file's header declares, read without
// decoding; nothing when the bytes are no PNG or BMP header.
std::optional<extent> peek_image_size(std::span<const unsigned char> bytes);

// The whole image as ARGB8888. Null with an error for anything that is not
// a sound PNG or BMP, or that is larger than `max_side` on either side.
surface_ptr decode_image(std::span<const unsigned char> bytes, int max_side, std::string& error);

} // namespace toolkit
