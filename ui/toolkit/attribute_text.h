#pragma once

#include "ui/toolkit/geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Readers for the small value languages inside skin attributes. Each returns
// nothing on malformed input so that the builder can name the attribute.
namespace toolkit {

std::optional<int> parse_int(std::string_view text);
std::optional<bool> parse_bool(std::string_view text);
// "w,h"
std::optional<extent> parse_extent(std::string_view text);
// "left,top,right,bottom"
std::optional<rect> parse_rect(std::string_view text);

// Reads `key=<q>value<q> key2=<q>value2<q>` where <q> is `quote`; whitespace
// between pairs is free. Used for image descriptions (quote ') and for the
// value of a Default element (quote ").
std::optional<std::vector<std::pair<std::string, std::string>>> parse_pairs(std::string_view text,
                                                                            char quote);

} // namespace toolkit
