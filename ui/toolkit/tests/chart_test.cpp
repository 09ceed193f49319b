// The bar chart and the progress bar, built from markup and painted into a
// software surface.
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/progress_bar.h"
#include "ui/toolkit/tests/skin_fixture.h"
#include "ui/toolkit/tests/zip_writer.h"

#include <gtest/gtest.h>

using toolkit::argb;

namespace {

constexpr argb white = 0xFFFFFFFF;
constexpr argb blue = 0xFF1A86D2;
constexpr argb light_blue = 0xFF8CC3E9;
constexpr argb red = 0xFFE04343;
constexpr argb amber = 0xFFFFB700;
constexpr argb green = 0xFF2EA043;
constexpr argb purple = 0xFF8E44AD;

// A skin whose window holds only `body`, `width` x `height`.
std::unique_ptr<toolkit::skin_view> load_body(const std::string& body, int width, int height) {
    auto entries = skin_entries();
    // Replaces the main layout file and leaves the fixture's other entries in the zip.
    entries["main_frame.xml"] = "<Window size=\"" + std::to_string(width) + "," +
                                std::to_string(height) + "\">" + body + "</Window>";
    std::string error;
    auto view = toolkit::skin_view::load(make_zip(entries), "main_frame.xml", error);
    // ASSERT_NE cannot be used in a function that returns a value, so this only records the
    // failure and callers must check for null themselves.
    EXPECT_NE(view, nullptr) << error;
    return view;
}

// How many pixels of `colour` run rightwards from (x, y).
int run_of(SDL_Surface* s, int x, int y, argb colour) {
    int n = 0;
    // The width is tested before the pixel is read, so a run that reaches the right edge ends
    // there. A first pixel of another colour gives 0.
    while (x + n < s->w && pixel_at(s, x + n, y) == colour) {
        ++n;
    }
    return n;
}

// Holds one chart that fills a 300 x 100 view, with a surface of the same size. The bars' scale is
// what the two columns leave: 300 - 60 - 40 = 200 pixels. `c` points into the tree that `view`
// owns.
class chart : public testing::Test {
protected:
    void SetUp() override {
        // Bars from x 60 to 260: a scale of 200 pixels.
        view = load_body("<BarChart name=\"c\" bkcolor=\"#FFFFFFFF\" labelwidth=\"60\" "
                         "notewidth=\"40\" rowheight=\"16\" />",
                         300, 100);
        // A fatal failure in SetUp keeps the test body from running, so tests may use `view` and
        // `c` without checking them.
        ASSERT_TRUE(view);
        c = view->find_as<toolkit::bar_chart>("c");
        ASSERT_NE(c, nullptr);
        surface = toolkit::make_surface(300, 100);
    }

    // Can be called repeatedly on the same surface, which lets a test look for remains of the rows
    // painted before.
    void paint(std::vector<toolkit::chart_row> rows) {
        c->set_rows(std::move(rows));
        view->layout();
        view->paint_all(surface.get());
    }

    std::unique_ptr<toolkit::skin_view> view;
    toolkit::bar_chart* c = nullptr;
    toolkit::surface_ptr surface;
};

// An empty optional means that the row has no such figure, which is not the same as 0. Blue rows
// get a lighter second bar; for other colours both bars look alike.
toolkit::chart_row bar(std::optional<double> main, std::optional<double> second, argb colour,
                       std::vector<argb> marks = {}) {
    toolkit::chart_row row;
    row.label = "127.0.0.1";
    row.note = "note";
    row.main = main;
    row.second = second;
    row.main_colour = colour;
    row.second_colour = colour == blue ? light_blue : colour;
    row.marks = std::move(marks);
    return row;
}

} // namespace

// Every figure is on one scale whose end is the largest, rows stay in the
// order given, and each row's colour and marks are its own.
TEST_F(chart, bars_are_proportional_on_one_scale_in_the_given_order) {
    // The largest figure is 40, so a unit is 200 / 40 = 5 pixels: 40 and 20 give 200 and 100, 10
    // and 30 give 50 and 150, and the lone 20 gives 100.
    paint({bar(40, 20, blue), bar(10, 30, blue, {green}), bar(20, std::nullopt, red),
           bar(std::nullopt, std::nullopt, amber, {purple, green})});
    EXPECT_EQ(c->bars_left(), 60);
    EXPECT_EQ(c->bars_right(), 260);
    EXPECT_EQ(c->row_pitch(), 16);
    struct expected_row {
        argb main;
        int main_length;
        argb second;
        int second_length;
        std::vector<argb> marks;
    };
    // A second length of 0 stands for a band left in the background colour. That is the third row,
    // which has a main figure only; the fourth has neither and shows stubs.
    const expected_row expected[] = {
        {blue, 200, light_blue, 100, {}},
        {blue, 50, light_blue, 150, {green}},
        {red, 100, white, 0, {}},
        // No figure at all: a stub in the row's colour over both bands.
        {amber,
         toolkit::bar_chart::stub_width,
         amber,
         toolkit::bar_chart::stub_width,
         {purple, green}},
    };
    SDL_Surface* s = surface.get();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        const auto& e = expected[i];
        const toolkit::rect main = c->main_bar_band(i);
        const toolkit::rect second = c->second_bar_band(i);
        // Each row starts 16 pixels below the one before, with its thick bar 2 pixels in: row 1
        // has its thick band from 18 to 27, and the thin band follows without a gap.
        EXPECT_EQ(main.top, static_cast<int>(i) * 16 + 2);
        EXPECT_EQ(main.height(), 9);
        EXPECT_EQ(second.top, main.bottom);
        // The first and the last line of the band are both sampled, so a bar that is too thin
        // fails. The pixel just past the run must be background, which rules out a wrong colour
        // there.
        for (int y : {main.top, main.bottom - 1}) {
            EXPECT_EQ(run_of(s, 60, y, e.main), e.main_length) << "y " << y;
            EXPECT_EQ(pixel_at(s, 60 + e.main_length, y), white);
        }
        for (int y : {second.top, second.bottom - 1}) {
            if (e.second_length == 0) {
                EXPECT_EQ(pixel_at(s, 60, y), white) << "y " << y;
            } else {
                EXPECT_EQ(run_of(s, 60, y, e.second), e.second_length) << "y " << y;
                EXPECT_EQ(pixel_at(s, 60 + e.second_length, y), white);
            }
        }
        // Between the rows nothing is drawn in the bars' columns.
        EXPECT_EQ(pixel_at(s, 100, main.top - 1), white);
        for (std::size_t m = 0; m < e.marks.size(); ++m) {
            // Marks start at x 1 with one free pixel between them, so mark m begins m times
            // (mark_width + 1) further right.
            const int x = 1 + static_cast<int>(m) * (toolkit::bar_chart::mark_width + 1);
            EXPECT_EQ(pixel_at(s, x, main.top + 1), e.marks[m]) << "mark " << m;
        }
        if (e.marks.empty()) {
            EXPECT_EQ(pixel_at(s, 1, main.top + 1), white);
        }
    }
    // Four rows end at y 64, so y 68 would lie in a fifth.
    EXPECT_EQ(pixel_at(s, 100, 4 * 16 + 4), white) << "nothing below the last row";
}

// New rows redraw the chart on their own scale; a small positive figure
// still shows.
TEST_F(chart, new_rows_redraw_on_their_own_scale) {
    // The first rows are there to be replaced: their scale ends at 40 and row 0 has a thin bar 100
    // pixels long, which the second paint must remove.
    paint({bar(40, 20, blue), bar(10, 30, blue)});
    paint({bar(10, std::nullopt, blue), bar(0.01, std::nullopt, red)});
    SDL_Surface* s = surface.get();
    EXPECT_EQ(run_of(s, 60, c->main_bar_band(0).top, blue), 200);
    // The scale now ends at 10, so 0.01 comes to 0.2 pixels, yet one pixel has to be drawn.
    EXPECT_EQ(run_of(s, 60, c->main_bar_band(1).top, red), 1);
    EXPECT_EQ(pixel_at(s, 61, c->second_bar_band(0).top), white) << "the old thin bar is gone";
}

// Forty rows keep their height and scroll: the scroll bar takes its width
// off the bars' scale, the wheel and the keys move the rows, and the last
// one can be brought into view whole. New rows keep the position.
TEST_F(chart, rows_that_do_not_fit_scroll_at_their_full_height) {
    // The last row gets its own colour, so that its bar can be told from the 39 others once it is
    // scrolled into view.
    std::vector<toolkit::chart_row> many(40, bar(10, 5, blue));
    many.back().main_colour = red;
    many.back().label = "the last";
    paint(many);
    SDL_Surface* s = surface.get();
    EXPECT_EQ(c->row_pitch(), 16);
    // The range is the height of the rows less that of the view: 640 - 100 = 540.
    EXPECT_EQ(c->scroll_range(), 40 * 16 - 100);
    const toolkit::rect track = c->scroll_bar_area();
    EXPECT_EQ(track, (toolkit::rect{300 - toolkit::bar_chart::scroll_bar_width, 0, 300, 100}));
    EXPECT_EQ(c->bars_right(), 260 - toolkit::bar_chart::scroll_bar_width);
    // The longest bar fills the shortened scale, 200 pixels less the scroll bar's width, which
    // makes 192.
    EXPECT_EQ(run_of(s, 60, c->main_bar_band(0).top, blue), 192);
    EXPECT_EQ(pixel_at(s, track.left + 2, c->scroll_thumb().top + 1),
              toolkit::bar_chart::scroll_thumb_colour);

    // A negative step moves towards the end of the list.
    c->mouse_wheel(-1);
    EXPECT_EQ(c->scroll_position(), 3 * 16) << "three rows a step";
    toolkit::key_event end{};
    end.key = SDLK_END;
    EXPECT_TRUE(c->key_down(end));
    // The key changes the position; the surface shows it only after another paint.
    view->paint_all(s);
    const toolkit::rect last = c->main_bar_band(39);
    // At position 540 row 39 starts at 624 - 540 = 84, so its 16 pixels end exactly at the view's
    // lower edge.
    EXPECT_LE(c->second_bar_band(39).bottom, 100);
    EXPECT_EQ(run_of(s, 60, last.top, red), 192) << "the last row, scrolled into view";
    EXPECT_EQ(pixel_at(s, 100, 99), white) << "nothing below the last row";

    many.push_back(bar(10, 5, blue));
    paint(many);
    // With 41 rows the range grows to 556, but the position stays at the former end, 540. The
    // chart does not follow the new last row.
    EXPECT_EQ(c->scroll_position(), 40 * 16 - 100) << "a new row moves nothing";
    toolkit::key_event home{};
    home.key = SDLK_HOME;
    c->key_down(home);
    EXPECT_EQ(c->scroll_position(), 0);
}

// A tail figure is a tick on the thick bar, on the same scale.
TEST_F(chart, a_tail_figure_is_a_tick_on_the_scale) {
    // The tail of 40 exceeds every bar, so it sets the scale at 5 pixels a unit and the main
    // figure of 20 gives 100 pixels.
    toolkit::chart_row row = bar(20, 10, blue);
    row.tail = 40;
    row.tail_colour = purple;
    paint({row, bar(10, 5, blue)});
    SDL_Surface* s = surface.get();
    const toolkit::rect main = c->main_bar_band(0);
    EXPECT_EQ(run_of(s, 60, main.top, blue), 100) << "the tail is the scale's end";
    // The tick covers the last pixel of the scale, x 259. At x 210, between bar and tick, the
    // background must show, so the tail is not drawn as a longer bar.
    EXPECT_EQ(pixel_at(s, 60 + 200 - 1, main.top), purple);
    EXPECT_EQ(pixel_at(s, 60 + 150, main.top), white);
}

TEST(progress_bar, fills_the_part_that_is_done_inside_its_border) {
    auto view = load_body("<ProgressBar name=\"p\" bkcolor=\"#FFFFFFFF\" forecolor=\"#FF1A86D2\" "
                          "bordercolor=\"#FF000000\" bordersize=\"1\" />",
                          202, 20);
    ASSERT_TRUE(view);
    auto* bar = view->find_as<toolkit::progress_bar>("p");
    ASSERT_NE(bar, nullptr);
    auto surface = toolkit::make_surface(202, 20);
    // The cases cover the limits as well: 1 of 3 is 66.7 pixels and gives 66, so the fill rounds
    // down; 41 of 40 stops at the full width; a total of 0 leaves the bar empty.
    struct case_row {
        std::size_t done, total;
        int filled;
    };
    // Inside the border the bar is 200 pixels wide.
    for (const case_row& c :
         {case_row{3, 4, 150}, {0, 40, 0}, {40, 40, 200}, {41, 40, 200}, {1, 3, 66}, {5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
        bar->set_progress(c.done, c.total);
        view->layout();
        view->paint_all(surface.get());
        EXPECT_EQ(pixel_at(surface.get(), 0, 10), 0xFF000000u) << "the border";
        EXPECT_EQ(run_of(surface.get(), 1, 10, blue), c.filled);
        // The pixel after the fill is background, except for a full bar, where x 201 is already
        // the right border.
        EXPECT_EQ(pixel_at(surface.get(), 1 + c.filled, 10), c.filled == 200 ? 0xFF000000u : white);
    }
}

// The whole message is compared, so a change of wording in the builder or in a control's attribute
// check shows up here.
TEST(skin_errors, chart_and_progress_bar_attributes_are_checked) {
    struct case_row {
        const char* body;
        const char* error;
    };
    // Three cases have a known attribute with a bad value, which the message quotes; `barcolor` is
    // an unknown name, so its message leaves the value out. A row height of 15 is refused, while
    // the chart tests above load with 16.
    for (const auto& c : {
             case_row{"<BarChart rowheight=\"15\"/>",
                      "main_frame.xml: attribute 'rowheight' of BarChart: bad rowheight '15'"},
             case_row{"<BarChart labelwidth=\"-1\"/>",
                      "main_frame.xml: attribute 'labelwidth' of BarChart: bad labelwidth '-1'"},
             case_row{"<BarChart barcolor=\"#FF000000\"/>",
                      "main_frame.xml: unknown attribute 'barcolor' of BarChart"},
             case_row{"<ProgressBar forecolor=\"blue\"/>",
                      "main_frame.xml: attribute 'forecolor' of ProgressBar: bad colour 'blue'"},
         }) {
        SCOPED_TRACE(c.body);
        auto entries = skin_entries();
        entries["main_frame.xml"] = std::string("<Window size=\"10,10\">") + c.body + "</Window>";
        std::string error;
        // A bad attribute must fail the whole load, not just drop the one control.
        EXPECT_EQ(toolkit::skin_view::load(make_zip(entries), "main_frame.xml", error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}
