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

// The skin's Windows face does not exist here: whatever file is taken for it
// must still draw the Chinese the window shows, and the fallback font too.
TEST(font_set, the_face_taken_for_a_windows_name_draws_the_windows_chinese) {
    toolkit::font_set fonts;
    std::string error;
    ASSERT_TRUE(fonts.add({.id = 0, .face = "微软雅黑", .size = 11, .is_default = true}, error))
        << error;
    for (const char* face : {"微软雅黑", "sans-serif"}) {
        SCOPED_TRACE(face);
        toolkit::font_file file;
        ASSERT_TRUE(toolkit::find_font_file(face, file));
        toolkit::font_ptr font(TTF_OpenFontIndex(file.path.c_str(), 11, file.index));
        ASSERT_TRUE(font) << file.path;
        for (char32_t ch : std::u32string(U"一键优化刷新切换网卡自动获取版权所有成功失败耗时")) {
            EXPECT_NE(TTF_GlyphIsProvided32(font.get(), ch), 0)
                << file.path << " lacks U+" << std::hex << static_cast<unsigned>(ch);
        }
    }
}
