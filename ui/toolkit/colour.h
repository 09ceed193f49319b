#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace toolkit {

// 0xAARRGGBB, the way the skin writes colours ("#FFB9D5E8").
using argb = std::uint32_t;

constexpr std::uint8_t alpha_of(argb c) {
    return static_cast<std::uint8_t>(c >> 24);
}
constexpr std::uint8_t red_of(argb c) {
    return static_cast<std::uint8_t>(c >> 16);
}
constexpr std::uint8_t green_of(argb c) {
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t blue_of(argb c) {
    return static_cast<std::uint8_t>(c);
}

// Reads "#AARRGGBB" or "#RRGGBB" (opaque). Anything else is no colour.
std::optional<argb> parse_colour(std::string_view text);

} // namespace toolkit
