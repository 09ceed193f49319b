/*
 * Paints the built-in main frame into an off-screen ARGB surface and compares single pixels with a
 * computed gradient, with fixed colours or with the skin's image files on disk. Each test gets a
 * fresh view and surface from the fixture, changes the view through mouse calls, visibility or
 * added rows, paints, and then reads pixels back. The surface changes only when paint() is called,
 * so a check made after a state change without another paint() would still see the old picture.
 */
#include "ui/toolkit/button.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

using toolkit::argb;
using toolkit::rect;

namespace {

// Image paths are relative to this directory; without the variable, the tests have to run from the
// root of the source tree.
std::string source_dir() {
    const char* dir = std::getenv("VANTORO_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

toolkit::surface_ptr load_png(const std::string& relative) {
    toolkit::surface_ptr raw(IMG_Load((source_dir() + "/" + relative).c_str()));
    if (!raw) {
        return nullptr;
    }
    // pixel_at reads 32-bit ARGB words, so the image is converted whatever format it was stored
    // in. A failed load and a failed conversion both give a null pointer, which the callers assert
    // against.
    return toolkit::surface_ptr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

// The root's vertical gradient as the painter computes it, row by row.
argb root_gradient(int y, int height) {
    auto channel = [&](int top, int bottom) {
        // Adding half the divisor rounds to the nearest step. For y = 250 and height = 500, blue
        // is 232 + (23 * 250 + 249) / 499 = 232 + 12 = 244, where plain division would give 243.
        // The height must be above 1, or the divisor is zero.
        return static_cast<argb>(top + ((bottom - top) * y + (height - 1) / 2) / (height - 1));
    };
    return 0xFF000000u | channel(0xB9, 0xFF) << 16 | channel(0xD5, 0xFF) << 8 | channel(0xE8, 0xFF);
}

// Whether any pixel inside `area` has exactly this colour.
bool has_colour(SDL_Surface* s, const rect& area, argb colour) {
    // Right and bottom are exclusive, so an empty area gives false. pixel_at checks no bounds: the
    // area must lie within the surface.
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (pixel_at(s, x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

rect inside(const rect& r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

class painted_frame : public ::testing::Test {
protected:
    void SetUp() override {
        view = load_main_frame();
        // A fatal failure in SetUp keeps the test body from running, so the tests use view and
        // surface without checking them again.
        ASSERT_TRUE(view);
        surface = toolkit::make_surface(600, 800);
        ASSERT_TRUE(surface);
    }
    void paint() { view->paint_all(surface.get()); }
    argb at(int x, int y) { return pixel_at(surface.get(), x, y); }

    std::unique_ptr<toolkit::skin_view> view;
    toolkit::surface_ptr surface;
};

} // namespace

TEST_F(painted_frame, root_gradient_runs_from_its_top_colour_to_white_inside_a_white_border) {
    paint();
    // The log row has no background of its own, so the root shows through.
    for (int y : {262, 300, 400, 479}) {
        SCOPED_TRACE(y);
        // Column 5 is clear of the white border column at x = 0.
        EXPECT_EQ(at(5, y), root_gradient(y, 500));
    }
    // Checks the helper itself at both ends, since the loop above compares the painter with
    // nothing else.
    EXPECT_EQ(root_gradient(0, 500), 0xFFB9D5E8u);
    EXPECT_EQ(root_gradient(499, 500), 0xFFFFFFFFu);
    // One white pixel of border on every side, over the banner and the footer too.
    for (auto [x, y] : {std::pair{0, 100}, {599, 300}, {300, 0}, {300, 499}, {0, 490}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(at(x, y), 0xFFFFFFFFu);
    }
    EXPECT_EQ(at(5, 490), 0xFFF1F1F1u); // footer
}

TEST_F(painted_frame, banner_and_one_click_button_show_their_images_by_state) {
    auto banner = load_png("ui/skin/pic/main_frame.png");
    auto normal = load_png("ui/skin/pic/auto_done_btn.png");
    auto hot = load_png("ui/skin/pic/auto_done_hot_btn.png");
    auto pushed = load_png("ui/skin/pic/auto_done_pushed_btn.png");
    ASSERT_TRUE(banner && normal && hot && pushed);
    paint();
    for (auto [x, y] : {std::pair{40, 40}, {300, 85}, {500, 250}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        // The banner is drawn unscaled from the window's origin, so window and image coordinates
        // are the same.
        EXPECT_EQ(at(x, y), pixel_at(banner.get(), x, y));
    }
    // Inside the button, where the image is opaque: left of the caption.
    const int bx = 225 + 12;
    const int by = 150 + 30;
    // The button starts at (225, 150), so window pixel (237, 180) shows image pixel (12, 30).
    EXPECT_EQ(at(bx, by), pixel_at(normal.get(), 12, 30));
    view->mouse_move({300, 180});
    paint();
    EXPECT_EQ(at(bx, by), pixel_at(hot.get(), 12, 30));
    // If both images had the same colour here, the hot check would also pass with the normal image
    // still showing.
    EXPECT_NE(pixel_at(hot.get(), 12, 30), pixel_at(normal.get(), 12, 30));
    view->mouse_down({300, 180});
    paint();
    EXPECT_EQ(at(bx, by), pixel_at(pushed.get(), 12, 30));
}

TEST_F(painted_frame, operation_buttons_draw_text_in_the_colour_of_their_state) {
    view->find("professional_view")->set_visible(true);
    view->set_size({1200, 860});
    surface = toolkit::make_surface(1200, 860);
    // The layout has to follow the new visibility and size, and come before position() is read:
    // area is computed once and used for every state.
    view->layout();
    auto* b = view->find_as<toolkit::button>("freshen_dns_btn");
    ASSERT_NE(b, nullptr);
    const rect area = inside(b->position(), 2); // inside the white border
    struct state_case {
        const char* name;
        std::function<void()> enter;
        argb text;
        std::vector<argb> absent;
    };
    // The cases build on each other and must run in this order: the press needs the pointer
    // already over the button, and the last case first releases that press well away from it
    // before disabling.
    const std::vector<state_case> cases = {
        {"normal", [] {}, 0xFF3A2A00, {0xFF7A1F00, 0xFF8F7330}},
        {"hot",
         [&] {
             view->mouse_move({1150, 679});
         },
         0xFF7A1F00,
         {0xFF3A2A00, 0xFF8F7330}},
        {"pushed",
         [&] {
             view->mouse_down({1150, 679});
         },
         0xFF9E0000,
         {0xFF3A2A00, 0xFF7A1F00}},
        {"disabled",
         [&] {
             view->mouse_up({10, 700});
             b->set_enabled(false);
         },
         0xFF8F7330,
         {0xFF3A2A00, 0xFF7A1F00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        paint();
        // The match is exact, so smoothed glyph edges do not count: at least one pixel must have
        // the full text colour.
        EXPECT_TRUE(has_colour(surface.get(), area, c.text));
        for (argb other : c.absent) {
            EXPECT_FALSE(has_colour(surface.get(), area, other)) << std::hex << other;
        }
        // The fill and the white border stay the same in all four states; only the text colour
        // tells them apart.
        EXPECT_EQ(at(b->position().left + 3, b->position().top + 3), 0xFFFFC631u);
        EXPECT_EQ(at(b->position().left, b->position().top + 10), 0xFFFFFFFFu);
    }
}

TEST_F(painted_frame, scroll_bar_appears_from_the_sheet_when_rows_overflow) {
    auto sheet = load_png("ui/skin/pic/scrollbar.bmp");
    ASSERT_TRUE(sheet);
    auto* log = view->find_as<toolkit::list>("log_list");
    // Forty rows would have to be under 6 pixels high to fit the 218 pixels of the list's height,
    // so they overflow.
    for (int i = 0; i < 40; ++i) {
        auto line = std::make_unique<toolkit::label>();
        line->set_text("line " + std::to_string(i));
        log->add(std::move(line));
    }
    paint();
    const rect& bar = log->scroll_bar_area();
    ASSERT_EQ(bar, (rect{584, 262, 600, 480}));
    // The up arrow is drawn 1:1 from the sheet's button 1 at (0, 90); the
    // magenta around the parts never shows. The last column is the root's border.
    for (int y = bar.top; y < bar.top + 16; ++y) {
        for (int x = bar.left; x < bar.right - 1; ++x) {
            // Bar pixel (584, 262) maps to sheet pixel (0, 90), and (598, 277) to (14, 105).
            argb sheet_pixel = pixel_at(sheet.get(), x - bar.left, 90 + y - bar.top);
            if ((sheet_pixel & 0xFFFFFF) != 0xFF00FF) {
                // A fatal check stops at the first wrong pixel instead of reporting up to 240 of
                // them.
                ASSERT_EQ(at(x, y), sheet_pixel) << x << "," << y;
            }
            ASSERT_NE(at(x, y) & 0xFFFFFF, 0xFF00FFu);
        }
    }
}
