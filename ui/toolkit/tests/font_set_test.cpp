#include "ui/toolkit/font_set.h"

#include <gtest/gtest.h>

TEST(font_set, ids_with_the_same_file_size_and_style_share_one_open_font) {
    toolkit::font_set fonts;
    std::string error;
    ASSERT_TRUE(fonts.add({.id = 1, .face = "sans-serif", .size = 12}, error)) << error;
    ASSERT_TRUE(fonts.add({.id = 2, .face = "sans-serif", .size = 12}, error)) << error;
    ASSERT_TRUE(fonts.add({.id = 3, .face = "sans-serif", .size = 20}, error)) << error;
    ASSERT_TRUE(fonts.add({.id = 4, .face = "sans-serif", .size = 12, .bold = true}, error))
        << error;

    EXPECT_EQ(fonts.get(1), fonts.get(2));
    EXPECT_NE(fonts.get(1), fonts.get(3));
    EXPECT_NE(fonts.get(1), fonts.get(4));
    EXPECT_EQ(TTF_GetFontStyle(fonts.get(1)), TTF_STYLE_NORMAL);
    EXPECT_EQ(TTF_GetFontStyle(fonts.get(4)), TTF_STYLE_BOLD);
    EXPECT_GT(TTF_FontHeight(fonts.get(3)), TTF_FontHeight(fonts.get(1)));

    // A skin may define an id twice; the font the other id still uses stays open.
    ASSERT_TRUE(fonts.add({.id = 2, .face = "sans-serif", .size = 20}, error)) << error;
    EXPECT_EQ(fonts.get(2), fonts.get(3));
    EXPECT_GT(TTF_FontHeight(fonts.get(1)), 0);
    EXPECT_EQ(TTF_GetFontStyle(fonts.get(1)), TTF_STYLE_NORMAL);
}
