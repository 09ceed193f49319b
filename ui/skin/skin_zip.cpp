/*
 * Exposes the embedded skin archive as a view of static bytes, without copying them.
 */
#include "ui/skin/skin_zip.h"

#include <cstddef>

extern const unsigned char vantoro_skin_zip_bytes[];
extern const std::size_t vantoro_skin_zip_size;

std::span<const unsigned char> skin_zip() {
    return {vantoro_skin_zip_bytes, vantoro_skin_zip_size};
}
