#include "core/terminal_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

TEST(escape_for_terminal, controls_are_shown_and_text_passes) {
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x9b2J"
    // in one piece would swallow the 2. The s suffix keeps the text after an embedded zero byte,
    // which a plain C string would lose.
    const struct {
        std::string input;
        std::string shown;
    } cases[] = {
        {"223.5.5.5", "223.5.5.5"},
        {"电信 99.9%", "电信 99.9%"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"10.0.0.1\0evil"s, "10.0.0.1\\x00evil"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // C1 controls: as UTF-8 (CSI U+009B, NEL U+0085) and as raw bytes.
        {"x\xc2\x9b"
         "2Jy",
         "x\\u009b2Jy"},
        {"\xc2\x85", "\\u0085"},
        {"\x9b"
         "2J",
         "\\x9b2J"},
        // Bidirectional overrides and isolates, line separators.
        {"\xe2\x80\xae"
         "moc.evil",
         "\\u202emoc.evil"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"a\xe2\x80\xa8"
         "b",
         "a\\u2028b"},
        // Characters beside the escaped ranges stay.
        {"\xc2\xa0\xe2\x80\xaf\xe2\x81\xaa", "\xc2\xa0\xe2\x80\xaf\xe2\x81\xaa"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // Malformed UTF-8 is shown byte by byte: overlong, surrogate, cut.
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"ab\xe4\xb8", "ab\\xe4\\xb8"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        EXPECT_EQ(escape_for_terminal(row.input), row.shown);
    }
}

TEST(escape_for_terminal, the_result_holds_nothing_a_terminal_acts_on) {
    std::string every_byte;
    // In rising order no lead byte is followed by a continuation byte, so no byte from 0x80 up
    // forms a character and all of them must come out as escapes. The counter is an int because an
    // unsigned char could never reach 256.
    for (int b = 0; b < 256; ++b) {
        every_byte += static_cast<char>(b);
    }
    const auto shown = escape_for_terminal(every_byte);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int(byte) << " left in output";
    }
}

TEST(display_width, wide_characters_take_two_columns_and_marks_none) {
    const struct {
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"", 0},
        {"6/6", 3},
        {"测速 [##..] 1/2", 15},
        {"正在下载DNS列表...", 18},
        {"ｆｕｌｌ", 8},  // fullwidth forms
        {"한국", 4},      // Hangul
        {"e\xcc\x81", 1}, // e and a combining acute accent
        {"a\xe2\x80\x8b"
         "b",
         2},                     // a zero-width space
        {"\xf0\x9f\x98\x80", 2}, // an emoji shown wide
        {"\xff\xfe", 2},         // bytes that are no UTF-8: one each
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(display_width(row.text), row.columns);
    }
}

TEST(fit_to_columns, keeps_whole_characters_within_the_width) {
    const struct {
        std::string text;
        std::size_t columns;
        std::string kept;
    } cases[] = {
        {"测速 [##]", 100, "测速 [##]"},
        {"测速 [##]", 5, "测速 "},
        {"测速 [##]", 3, "测"}, // the second character would need columns 3 and 4
        {"测速", 1, ""},
        {"abc", 0, ""},
        {"e\xcc\x81x", 1, "e\xcc\x81"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text + " in " + std::to_string(row.columns));
        EXPECT_EQ(fit_to_columns(row.text, row.columns), row.kept);
    }
}

} // namespace
