/*
 * Rewrites text piece by piece into a form a terminal only displays. ASCII bytes are handled
 * directly; anything higher is first decoded as UTF-8, then copied whole, escaped by code point,
 * or escaped as a single raw byte when it does not decode. Every round removes at least one byte,
 * so the loop ends.
 */
#include "core/terminal_text.h"

#include "core/utf8.h"

#include <cstdint>
#include <cstdio>

namespace {

void append_hex_byte(std::string& out, unsigned char byte) {
    // Four characters, such as \x1b, and the terminator.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

void append_code_point(std::string& out, char32_t code_point) {
    char text[12];
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(code_point));
    out += text;
}

bool acts_on_terminal(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0x2028 ||
           code_point == 0x2029;
}

} // namespace

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            switch (byte) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    append_hex_byte(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
            }
            text.remove_prefix(1);
            continue;
        }
        char32_t code_point = 0;
        const auto length = utf8_sequence_length(text, code_point);
        // Only one byte is dropped, so decoding resumes at the very next byte and valid text after
        // a stray one survives: 0x9B followed by "a" gives \x9ba.
        if (length == 0) {
            append_hex_byte(out, byte);
            text.remove_prefix(1);
            continue;
        }
        if (acts_on_terminal(code_point)) {
            append_code_point(out, code_point);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
