/*
 * Decodes and measures UTF-8 without allocating. One function strictly checks a multi-byte
 * sequence at the start of a text; the other looks just at the last few bytes, to find where a cut
 * text should end.
 */
#include "core/utf8.h"

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

} // namespace

// The code point is written while decoding, so it holds a meaningful value only when the result is
// not 0.
std::size_t utf8_sequence_length(std::string_view text, char32_t& code_point) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte)) {
            return 0;
        }
        // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::size_t utf8_whole_characters_length(std::string_view text) {
    const auto is_continuation_byte = [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    };
    const std::size_t end = text.size();
    std::size_t back = 0;
    while (back < 4 && back < end && is_continuation_byte(text[end - 1 - back])) {
        ++back;
    }
    // Empty text, or nothing but continuation bytes: there is no lead byte to judge by, and
    // reading one would step before the start.
    if (back == end) {
        return end;
    }
    const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
    std::size_t expected = 1;
    if ((lead & 0xE0) == 0xC0) {
        expected = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        expected = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        expected = 4;
    }
    // A text ending in E4 B8 has back = 1 and expects 3 bytes; 2 are present, so the cut falls
    // before E4.
    if (lead >= 0x80 && back + 1 < expected) {
        return end - 1 - back;
    }
    return end;
}
