/*
 * Recognises PNG and BMP data by its first bytes and decodes it to ARGB8888, with libpng for the
 * one and SDL's reader for the other. Both decoders compare the declared size with the limit
 * before memory for the pixels is allocated, so a small file cannot demand a huge surface. The BMP
 * path gets that size from peek_image_size, which also serves callers that want the size alone.
 */
#include "ui/toolkit/image_decoder.h"

#include <SDL_endian.h>
#include <SDL_rwops.h>
#include <algorithm>
#include <cstdint>
#include <png.h>

namespace toolkit {
namespace {

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The caller makes sure that four bytes exist at `at`. Each byte is widened to unsigned before the
// shift, so a high top byte does not run into an int's sign bit. Bytes 00 00 01 00 give 256.
std::uint32_t big_endian_32(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Signed, because a BMP height can be negative: bytes FE FF FF FF give -2. The caller checks the
// bounds here as well.
std::int32_t little_endian_32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                                     std::uint32_t{b[at + 2]} << 16 |
                                     std::uint32_t{b[at + 3]} << 24);
}

bool is_png(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof png_signature &&
           std::equal(std::begin(png_signature), std::end(png_signature), bytes.begin());
}

bool is_bmp(std::span<const unsigned char> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

// A zero side is refused along with one above the limit; a side of exactly max_side passes.
bool fits(long width, long height, int max_side) {
    return width > 0 && height > 0 && width <= max_side && height <= max_side;
}

surface_ptr decode_png(std::span<const unsigned char> bytes, int max_side, std::string& error) {
    png_image image{};
    // libpng checks the version before it reads anything, so it must be set first. The begin call
    // parses only the header; the pixels wait for the finish call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        error = image.message;
        return nullptr;
    }
    if (!fits(image.width, image.height, max_side)) {
        png_image_free(&image);
        error = "too large";
        return nullptr;
    }
    // ARGB8888 is a 32-bit word: B, G, R, A in memory on a little-endian
    // machine.
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    surface_ptr surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                       static_cast<int>(image.height), 32,
                                                       SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        png_image_free(&image);
        error = SDL_GetError();
        return nullptr;
    }
    // The surface's pitch is passed as the row stride, so libpng writes straight into the surface
    // and respects any row padding. Without a background colour the alpha channel is kept.
    if (png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
        // The message lies inside `image`, so it is copied out before the struct is released.
        error = image.message;
        png_image_free(&image);
        return nullptr;
    }
    return surface;
}

surface_ptr decode_bmp(std::span<const unsigned char> bytes, int max_side, std::string& error) {
    // SDL's own reader allocates what the header asks for: check it first.
    const std::optional<extent> size = peek_image_size(bytes);
    if (!size || !fits(size->width, size->height, max_side)) {
        error = "bad or too large header";
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL close the stream, also when loading fails, so it needs no cleanup here.
    surface_ptr read(stream != nullptr ? SDL_LoadBMP_RW(stream, 1) : nullptr);
    if (!read) {
        error = SDL_GetError();
        return nullptr;
    }
    // A BMP may load with a palette or 24-bit pixels; callers count on one 32-bit layout.
    surface_ptr converted(SDL_ConvertSurfaceFormat(read.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) {
        error = SDL_GetError();
    }
    return converted;
}

} // namespace

std::optional<extent> peek_image_size(std::span<const unsigned char> bytes) {
    if (is_png(bytes)) {
        // The IHDR chunk comes first: length, type, then width and height.
        if (bytes.size() < 24 || big_endian_32(bytes, 12) != 0x49484452u) {
            return std::nullopt;
        }
        const std::uint32_t width = big_endian_32(bytes, 16);
        const std::uint32_t height = big_endian_32(bytes, 20);
        // Larger values would not fit the int fields of extent.
        if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
            return std::nullopt;
        }
        return extent{static_cast<int>(width), static_cast<int>(height)};
    }
    // The height field of the longer header ends at byte 26, and the core header's fields lie
    // before that.
    if (is_bmp(bytes) && bytes.size() >= 26) {
        if (little_endian_32(bytes, 14) == 12) {
            // The old core header: 16-bit sizes.
            return extent{bytes[18] | bytes[19] << 8, bytes[20] | bytes[21] << 8};
        }
        // BITMAPINFOHEADER and later: a negative height means top-down rows.
        const std::int32_t width = little_endian_32(bytes, 18);
        const std::int32_t height = little_endian_32(bytes, 22);
        // The smallest 32-bit value has no positive counterpart, so negating it would overflow.
        if (width == INT32_MIN || height == INT32_MIN) {
            return std::nullopt;
        }
        // A height of -200 is reported as 200. Width is passed on as declared, even if zero or
        // negative, so callers must test the range themselves.
        return extent{width, height < 0 ? -height : height};
    }
    return std::nullopt;
}

// The content decides the format; no file name is involved.
surface_ptr decode_image(std::span<const unsigned char> bytes, int max_side, std::string& error) {
    if (is_png(bytes)) {
        return decode_png(bytes, max_side, error);
    }
    if (is_bmp(bytes)) {
        return decode_bmp(bytes, max_side, error);
    }
    error = "neither PNG nor BMP";
    return nullptr;
}

} // namespace toolkit
