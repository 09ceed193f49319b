/*
 * Compares the image decoder with SDL_image on four pictures of the skin, feeds it six inputs it
 * must refuse, and then watches when the skin's image cache decodes. SDL_image's result is
 * converted to ARGB8888 so that pixels compare as plain numbers. The cache test looks the images
 * up before and after a paint, because drawing is what brings an image into the cache and a lookup
 * is not.
 */
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/image_decoder.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> entry(const std::string& name) {
    const std::string bytes = skin_entries()[name];
    return {bytes.begin(), bytes.end()};
}

// The same image as SDL_image reads it, in ARGB8888.
toolkit::surface_ptr reference(const std::vector<unsigned char>& bytes) {
    // The RWops reads from `bytes` in place, so the vector must outlive this load. The final 1
    // makes IMG_Load_RW close the RWops, on failure too.
    toolkit::surface_ptr raw(
        IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
    if (!raw) {
        return nullptr;
    }
    return toolkit::surface_ptr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

TEST(image_decoder, reads_the_skins_png_and_bmp_pixel_for_pixel_as_sdl_image_does) {
    for (const char* name :
         {"pic/main_frame.png", "pic/auto_done_btn.png", "pic/logo.png", "pic/scrollbar.bmp"}) {
        SCOPED_TRACE(name);
        const auto bytes = entry(name);
        std::string error;
        toolkit::surface_ptr ours = toolkit::decode_image(bytes, 8192, error);
        toolkit::surface_ptr theirs = reference(bytes);
        ASSERT_TRUE(ours) << error;
        ASSERT_TRUE(theirs);
        // The loops below index both surfaces by our width and height, so the sizes must agree
        // before a pixel is read.
        ASSERT_EQ(ours->w, theirs->w);
        ASSERT_EQ(ours->h, theirs->h);
        EXPECT_EQ(toolkit::peek_image_size(bytes), (toolkit::extent{ours->w, ours->h}));
        int differing = 0;
        for (int y = 0; y < ours->h; ++y) {
            for (int x = 0; x < ours->w; ++x) {
                differing += pixel_at(ours.get(), x, y) != pixel_at(theirs.get(), x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(image_decoder, refuses_what_is_no_sound_image_or_too_large) {
    const auto png = entry("pic/logo.png");
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. The first
    // 60 bytes keep the header whole, so the size is still readable though the image is cut off.
    auto truncated = std::vector<unsigned char>(png.begin(), png.begin() + 60);
    auto huge = png;
    // Offset 16 follows 8 bytes of signature, 4 of chunk length and 4 of chunk type. The
    // big-endian width becomes at least 0x7F000000, far above the limit of 8192.
    huge[16] = 0x7F; // width's top byte
    auto bad_header = png;
    bad_header[12] = 'X'; // IHDR is no longer the first chunk
    const std::string text = "hello, no image here";
    struct case_row {
        const char* name;
        std::vector<unsigned char> bytes;
        // Whether peek_image_size still finds a size in the header, although decode_image refuses
        // the bytes.
        bool size_known;
    };
    const std::vector<case_row> cases = {
        {"text", {text.begin(), text.end()}, false},
        {"empty", {}, false},
        {"truncated PNG", truncated, true},
        {"PNG wider than the limit", huge, true},
        {"PNG without IHDR first", bad_header, false},
        {"BMP header only", {'B', 'M', 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(toolkit::decode_image(c.bytes, 8192, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(toolkit::peek_image_size(c.bytes).has_value(), c.size_known);
    }
}

TEST(image_decoder, the_skin_decodes_an_image_only_when_it_is_first_drawn) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    toolkit::image_cache& images = view->resources().images();
    toolkit::image_description hot;
    hot.file = "pic/auto_done_hot_btn.png";
    toolkit::image_description banner;
    banner.file = "pic/main_frame.png";
    EXPECT_EQ(images.find(hot), nullptr) << "checked at load, not decoded";
    EXPECT_EQ(images.find(banner), nullptr);
    auto surface = toolkit::make_surface(600, 500);
    view->paint_all(surface.get());
    EXPECT_NE(images.find(banner), nullptr) << "drawn in the first frame";
    EXPECT_EQ(images.find(hot), nullptr) << "no button is under the mouse yet";
}

} // namespace
