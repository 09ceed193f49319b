/*
 * Rewrites text so that a terminal prints it without acting on it, and measures the columns that
 * text takes there. Both jobs walk a string_view from the front, one UTF-8 sequence at a time;
 * when utf8_sequence_length gives 0, a single byte is taken instead, so each loop still advances.
 * Widths come from two range tables that columns_of consults in a fixed order. Measuring counts a
 * control character as one column, so text from outside has to be escaped before it is measured.
 */
#include "core/terminal_text.h"

#include "core/utf8.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// Five bytes hold the backslash, the x, two digits and the NUL. The unsigned parameter keeps 0x9b
// at two digits, where a negative char would widen to eight.
void append_hex_byte(std::string& out, unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

void append_code_point(std::string& out, char32_t code_point) {
    char text[12];
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(code_point));
    out += text;
}

// Controls below 0x80 are absent here because escape_for_terminal deals with ASCII before it
// decodes anything.
bool acts_on_terminal(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0x2028 ||
           code_point == 0x2029;
}

// Both ends belong to the range, so a single character has first equal to last.
struct code_point_range {
    char32_t first;
    char32_t last;
};

// The East Asian Wide (W) and Fullwidth (F) characters of Unicode: the CJK
// blocks, Hangul, fullwidth forms and the emoji shown wide by default.
constexpr code_point_range wide_ranges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and the zero-width characters among the ones text meets.
constexpr code_point_range zero_width_ranges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0x302A, 0x302F},   {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t count>
bool in_ranges(char32_t code_point, const code_point_range (&ranges)[count]) {
    for (const auto& range : ranges) {
        if (code_point >= range.first && code_point <= range.last) {
            return true;
        }
    }
    return false;
}

std::size_t columns_of(char32_t code_point) {
    // Zero width is tested first because the tables overlap: U+3099 is a combining mark but also
    // lies in the wide range 0x3041 to 0x33FF, and would count as 2 the other way round.
    if (in_ranges(code_point, zero_width_ranges)) {
        return 0;
    }
    return in_ranges(code_point, wide_ranges) ? 2 : 1;
}

// The length in bytes and the columns of the character at the start of
// `text` (one byte, one column, when it is not well formed).
std::pair<std::size_t, std::size_t> next_character(std::string_view text) {
    char32_t code_point = 0;
    const auto length = utf8_sequence_length(text, code_point);
    if (length == 0) {
        return {1, 1};
    }
    return {length, columns_of(code_point)};
}

} // namespace

std::size_t display_width(std::string_view text) {
    std::size_t columns = 0;
    while (!text.empty()) {
        const auto [length, width] = next_character(text);
        columns += width;
        text.remove_prefix(length);
    }
    return columns;
}

std::string_view fit_to_columns(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t kept = 0;
    while (kept < text.size()) {
        const auto [length, width] = next_character(text.substr(kept));
        // A zero-width character still passes when the columns are used up, so combining marks
        // stay with the character before them. The first one too wide ends the walk: with 5
        // columns, three two-column characters give 2, 4, then 6 > 5, and two are kept.
        if (used + width > columns) {
            break;
        }
        used += width;
        kept += length;
    }
    // The result points into the caller's text and must not outlive it.
    return text.substr(0, kept);
}

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for ASCII without
        // this cast.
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
        if (length == 0) {
            // One byte goes, not more: the next round decodes afresh from the byte after it, so
            // well-formed text behind a broken byte is still recognised.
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
