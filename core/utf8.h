#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629:
// shortest form, no surrogates, nothing above U+10FFFF) with the code point it
// encodes, or 0 when none starts there. Text from outside is decoded only
// through this, so every check of it agrees on what is well formed.
std::size_t utf8_sequence_length(std::string_view text, char32_t& code_point);

// Length of `text` without an incomplete sequence at its end (a line cut at a
// byte count), so that a shortened text never ends in half a character.
// Anything before the end is left as it is, well formed or not.
std::size_t utf8_whole_characters_length(std::string_view text);
