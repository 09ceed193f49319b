#pragma once

#include "core/utf8.h"

#include <string_view>

// Whether TEXT holds a Chinese, Japanese or Korean character or one of their
// full-width punctuation marks: what an English text must never show. Bytes
// that are not UTF-8 count as such a character, so that a broken text fails
// the same checks.
inline bool has_cjk(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = utf8_sequence_length(text.substr(at), c);
        if (length == 0) {
            return true;
        }
        if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
            (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
            (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x3FFFF)) {
            return true;
        }
        at += length;
    }
    return false;
}
