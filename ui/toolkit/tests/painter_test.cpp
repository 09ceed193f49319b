/*
 * Draws on small surfaces in memory and compares single pixels with colours worked out by hand, so
 * no window is needed. A painter works straight on the surface it is given, and each drawing call
 * builds on the pixels and the clip left by the calls before it, so the order within a test
 * matters. The image tests pass a parsed image_description to the painter, and the last test
 * checks that parser alone.
 */
#include "ui/toolkit/image_description.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <gtest/gtest.h>

using toolkit::painter;
using toolkit::rect;

namespace {

// A 6 x 6 image: a 2-pixel red frame around a green middle.
toolkit::surface_ptr framed_image() {
    auto image = toolkit::make_surface(6, 6);
    painter p(image.get());
    p.fill({0, 0, 6, 6}, 0xFFFF0000);
    // Right and bottom are exclusive: this covers pixels 2 and 3 and leaves 2 red ones on each
    // side.
    p.fill({2, 2, 4, 4}, 0xFF00FF00);
    SDL_SetSurfaceBlendMode(image.get(), SDL_BLENDMODE_BLEND);
    return image;
}

} // namespace

TEST(painter, blends_clips_and_frames) {
    auto s = toolkit::make_surface(40, 30);
    painter p(s.get());
    p.fill({0, 0, 40, 30}, 0xFF0000FF);
    p.fill({0, 0, 10, 10}, 0x80FF0000); // half red over blue
    // Alpha 0x80 is 128 of 255, so red becomes 128 (0x80) and blue keeps 127 (0x7F); the result
    // stays opaque.
    EXPECT_EQ(pixel_at(s.get(), 5, 5), 0xFF80007Fu);
    // The new clip is the overlap with the old one, so the 40-wide fill below reaches only columns
    // 20 to 29. The old clip must be put back, or the border at columns 10 to 19 would be cut
    // away.
    rect old = p.narrow_clip({20, 0, 30, 30});
    p.fill({0, 20, 40, 30}, 0xFFFFFFFF);
    p.set_clip(old);
    EXPECT_EQ(pixel_at(s.get(), 19, 25), 0xFF0000FFu);
    EXPECT_EQ(pixel_at(s.get(), 20, 25), 0xFFFFFFFFu);
    EXPECT_EQ(pixel_at(s.get(), 30, 25), 0xFF0000FFu);
    // The border lies inside its rectangle: columns 10 and 11 on the left, 18 and 19 on the right.
    // Column 12 keeps the blue beneath.
    p.border({10, 0, 20, 10}, 0xFF00FF00, 2);
    EXPECT_EQ(pixel_at(s.get(), 11, 5), 0xFF00FF00u);
    EXPECT_EQ(pixel_at(s.get(), 12, 5), 0xFF0000FFu);
    EXPECT_EQ(pixel_at(s.get(), 18, 9), 0xFF00FF00u);
    // The bottom is exclusive, so row 10 is the last of 11 rows and must have the full end colour.
    p.gradient({30, 0, 40, 11}, 0xFF000000, 0xFFFFFFFF);
    EXPECT_EQ(pixel_at(s.get(), 35, 0), 0xFF000000u);
    EXPECT_EQ(pixel_at(s.get(), 35, 10), 0xFFFFFFFFu);
}

TEST(painter, stretched_image_keeps_its_corners) {
    auto image = framed_image();
    auto s = toolkit::make_surface(40, 30);
    painter p(s.get());
    p.fill({0, 0, 40, 30}, 0xFF000000);
    std::string error;
    auto spec = toolkit::parse_image_description("file='x' corner='2,2,2,2'", error);
    ASSERT_TRUE(spec) << error;
    // Plain scaling would make the frame about 13 pixels wide and turn (2,2) red. With fixed
    // corners, green runs from (2,2) to (37,27).
    p.image(image.get(), *spec, {0, 0, 40, 30});
    // Edges stay 2 pixels wide; the middle stretches.
    for (auto [x, y, colour] : {std::tuple{1, 1, 0xFFFF0000u},
                                {1, 15, 0xFFFF0000u},
                                {38, 28, 0xFFFF0000u},
                                {2, 2, 0xFF00FF00u},
                                {37, 27, 0xFF00FF00u},
                                {20, 15, 0xFF00FF00u}}) {
        EXPECT_EQ(pixel_at(s.get(), x, y), colour) << x << "," << y;
    }
}

TEST(painter, a_source_past_the_image_edge_is_cut_to_the_image) {
    // The sheet's last row of parts is written one pixel taller than the
    // sheet; drawing it must neither read past the image nor shift it.
    auto image = framed_image();
    auto s = toolkit::make_surface(10, 10);
    painter p(s.get());
    p.fill({0, 0, 10, 10}, 0xFF000000);
    std::string error;
    auto spec = toolkit::parse_image_description("file='x' source='0,0,6,7'", error);
    ASSERT_TRUE(spec) << error;
    p.image(image.get(), *spec, {0, 0, 6, 6});
    EXPECT_EQ(pixel_at(s.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel_at(s.get(), 2, 2), 0xFF00FF00u);
    EXPECT_EQ(pixel_at(s.get(), 5, 5), 0xFFFF0000u);
}

TEST(image_description, reads_bare_names_and_descriptions) {
    struct case_row {
        const char* text;
        bool ok;
        toolkit::image_description expected;
    };
    // An empty text is valid and gives an empty description. The refused rows include a missing
    // file, three numbers instead of four, a left edge beyond the right one and an unclosed quote.
    const std::vector<case_row> cases = {
        {"pic/min_hot_btn.png", true, {"pic/min_hot_btn.png", std::nullopt, {}, std::nullopt}},
        {"file='pic/scrollbar.bmp' source='0,90,16,106' mask='#FFFF00FF'",
         true,
         {"pic/scrollbar.bmp", rect{0, 90, 16, 106}, {}, 0xFFFF00FF}},
        {" file='a.png'  corner='2,2,2,2' ", true, {"a.png", std::nullopt, {2, 2, 2, 2}, {}}},
        {"", true, {}},
        {"source='0,0,1,1'", false, {}},
        {"file='a.png' source='0,0,1'", false, {}},
        {"file='a.png' source='5,5,1,1'", false, {}},
        {"file='a.png' mask='red'", false, {}},
        {"file='a.png' corner='-1,0,0,0'", false, {}},
        {"file='a.png", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto spec = toolkit::parse_image_description(c.text, error);
        // A fatal check, because the value is dereferenced below; it also ends the test, so later
        // rows do not run.
        ASSERT_EQ(spec.has_value(), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(*spec, c.expected);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}
