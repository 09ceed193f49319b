#include "ui/toolkit/button.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <functional>
#include <gtest/gtest.h>

using toolkit::control;
using toolkit::rect;

namespace {

// A control by name, or by the path of child indexes from the root for the
// unnamed ones ("1" is the log row, "0/3" the title row of the banner).
control* locate(toolkit::skin_view& view, const std::string& key) {
    // An empty key goes to find() as well, and testing for it first keeps key[0] from being read.
    // The cast is needed because std::isdigit is undefined for negative char values.
    if (key.empty() || !std::isdigit(static_cast<unsigned char>(key[0]))) {
        return view.find(key);
    }
    control* c = view.root();
    std::size_t start = 0;
    // Follows one index per turn. For "2/1" the first turn takes "2" and moves start to 2; the
    // second finds no slash, takes "1" as the rest of the string and stops. A null child ends the
    // walk and is returned as null. An empty segment, as in "2/", makes std::stoul throw.
    while (c != nullptr && start <= key.size()) {
        std::size_t slash = key.find('/', start);
        c = c->item_at(std::stoul(key.substr(start, slash - start)));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return c;
}

struct placement {
    std::string key;
    // Left as {} for a control that must have no place in the layout.
    rect expected;
};

void expect_placements(toolkit::skin_view& view, const std::vector<placement>& table) {
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        control* c = locate(view, row.key);
        // A fatal failure leaves this helper but not the calling test, so the remaining rows of
        // the table are skipped and the test goes on.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->position(), row.expected);
    }
}

} // namespace

TEST(layout, start_shows_banner_log_and_footer_in_600_by_500) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), (toolkit::extent{600, 500}));
    const auto& a = view->attributes();
    EXPECT_EQ(a.min_size, (toolkit::extent{600, 500}));
    EXPECT_EQ(a.max_size, (toolkit::extent{600, 0})) << "as wide as the banner, as tall as wanted";
    EXPECT_EQ(a.round_corner, (toolkit::extent{5, 5}));
    EXPECT_EQ(a.caption, (rect{0, 0, 600, 262}));
    view->layout();
    expect_placements(*view, {
                                 {"0/0", {0, 0, 600, 262}},   // banner
                                 {"0/1", {0, 262, 600, 480}}, // log row
                                 {"0/2", {0, 480, 600, 500}}, // footer
                                 {"professional_view", {}},
                                 {"min_btn", {560, 10, 570, 20}},
                                 {"exit_btn", {580, 10, 590, 20}},
                                 {"banner_title", {180, 59, 420, 111}},
                                 {"version_label", {420, 70, 510, 100}},
                                 {"banner_subtitle", {0, 118, 600, 138}},
                                 {"auto_done_btn", {225, 150, 374, 211}},
                                 {"job_progress_bar", {}}, // hidden until a job reports
                                 {"log_list", {10, 262, 600, 480}},
                                 {"0/2/1", {10, 480, 600, 500}}, // copyright label
                             });
}

// The view stands to the right of the log and shares its height between the
// resolver list and the chart; the buttons and the adapters keep theirs.
TEST(layout, professional_view_stands_beside_the_log_and_gives_lists_and_chart_the_room) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    view->find("professional_view")->set_visible(true);
    view->set_size({1200, 860});
    view->layout();
    expect_placements(*view, {
                                 {"0/1", {0, 262, 600, 840}},
                                 {"0/2", {0, 840, 600, 860}},
                                 {"professional_view", {600, 0, 1200, 860}},
                                 {"dns_info_list", {610, 10, 1190, 331}},
                                 {"dns_chart_legend", {610, 337, 1190, 355}},
                                 {"dns_chart", {610, 355, 1190, 658}},
                                 {"export_btn", {1030, 664, 1110, 694}},
                                 {"freshen_dns_btn", {1110, 664, 1190, 694}},
                                 {"adapter_info_list", {610, 704, 1190, 810}},
                                 {"restore_adapter_dns_btn", {910, 820, 1010, 850}},
                                 {"switch_adapter_dns_btn", {1010, 820, 1110, 850}},
                                 {"freshen_adapter_btn", {1110, 820, 1190, 850}},
                             });
    // The progress bar sits under the one-click button, inside the banner.
    view->find("job_progress_bar")->set_visible(true);
    view->layout();
    expect_placements(*view, {{"job_progress_bar", {150, 217, 450, 235}}});
    // Hiding it again gives the first layout back.
    view->find("professional_view")->set_visible(false);
    view->set_size({600, 500});
    view->layout();
    expect_placements(*view, {{"professional_view", {}}, {"log_list", {10, 262, 600, 480}}});
}

// At the least size the window takes with the view (it fits 1280 x 720 with
// a panel), every button is whole, inside the window and clear of the others.
TEST(layout, at_the_least_size_every_button_of_the_view_is_whole_and_apart) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    view->find("professional_view")->set_visible(true);
    view->set_size({1160, 560});
    view->layout();
    const rect window{0, 0, 1160, 560};
    std::vector<rect> seen;
    for (const char* name :
         {"auto_done_btn", "exit_btn", "min_btn", "export_btn", "freshen_dns_btn",
          "restore_adapter_dns_btn", "switch_adapter_dns_btn", "freshen_adapter_btn"}) {
        SCOPED_TRACE(name);
        const auto* b = view->find_as<toolkit::button>(name);
        ASSERT_NE(b, nullptr);
        const rect r = b->position();
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(r.intersect(window), r);
        EXPECT_EQ(r.width(), b->fixed_width()) << "not squeezed";
        for (const rect& other : seen) {
            EXPECT_TRUE(r.intersect(other).empty());
        }
        seen.push_back(r);
    }
    for (const char* name : {"dns_info_list", "dns_chart", "adapter_info_list", "log_list"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(view->find(name)->position().height(), 60);
    }
}

// At a desktop scale of 2 every control is where it is at 1, twice as far
// and twice as large (to the pixel), and the fonts are twice as high: the skin is drawn
// larger, not magnified.
TEST(layout, at_scale_2_every_control_doubles_and_fonts_are_rendered_larger) {
    std::string error;
    auto one = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error, 1.0);
    auto two = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error, 2.0);
    ASSERT_TRUE(one && two) << error;
    EXPECT_EQ(two->attributes().min_size, (toolkit::extent{1200, 1000}));
    EXPECT_EQ(two->attributes().caption, (rect{0, 0, 1200, 524}));
    for (auto* v : {one.get(), two.get()}) {
        v->find("professional_view")->set_visible(true);
    }
    one->set_size({1200, 860});
    two->set_size({2400, 1720});
    one->layout();
    two->layout();
    std::function<void(control*, control*)> compare = [&](control* a, control* b) {
        SCOPED_TRACE(a->name().empty() ? std::string(a->kind()) : a->name());
        // Spare room shared out between flexible parts may put the odd
        // pixel elsewhere: one pixel either way.
        const rect& p = a->position();
        const rect& q = b->position();
        EXPECT_NEAR(q.left, p.left * 2, 1);
        EXPECT_NEAR(q.top, p.top * 2, 1);
        EXPECT_NEAR(q.right, p.right * 2, 1);
        EXPECT_NEAR(q.bottom, p.bottom * 2, 1);
        ASSERT_EQ(a->count(), b->count());
        for (std::size_t i = 0; i < a->count(); ++i) {
            compare(a->item_at(i), b->item_at(i));
        }
    };
    compare(one->root(), two->root());
    const int h1 = one->resources().fonts().line_height(0);
    const int h2 = two->resources().fonts().line_height(0);
    EXPECT_GE(h2, 2 * h1 - 1);
    EXPECT_LE(h2, 2 * h1 + 1);
}

TEST(layout, template_rows_are_35_pixels_and_the_lists_scroll_what_does_not_fit) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    view->find("professional_view")->set_visible(true);
    view->set_size({1200, 860});
    struct case_row {
        std::string list_name;
        std::string template_file;
        std::string label;
        int rows_added;
        int whole_rows;
        bool scrolls;
    };
    for (const auto& c : std::vector<case_row>{
             {"adapter_info_list", "adapter_info_item.xml", "adapter_dns_2_label", 2, 2, false},
             {"dns_info_list", "dns_info_item.xml", "dns_marks_label", 36, 9, true},
         }) {
        SCOPED_TRACE(c.list_name);
        auto* l = view->find_as<toolkit::list>(c.list_name);
        ASSERT_NE(l, nullptr);
        l->set_header_height(1);
        for (int i = 0; i < c.rows_added; ++i) {
            std::string error;
            auto row = view->build_template(c.template_file, error);
            ASSERT_NE(row, nullptr) << error;
            EXPECT_EQ(row->kind(), "ListContainerElement");
            EXPECT_NE(row->find(c.label), nullptr);
            l->add(std::move(row));
        }
        view->layout();
        const rect& rows = l->rows_area();
        EXPECT_EQ(rows.top, l->position().top + 1);
        int whole = 0;
        for (std::size_t i = 0; i < l->count(); ++i) {
            const rect& r = l->item_at(i)->position();
            if (r.empty()) {
                continue; // scrolled out of view: not laid out
            }
            EXPECT_EQ(r.height(), 35);
            if (r.top >= rows.top && r.bottom <= rows.bottom) {
                ++whole;
            }
        }
        EXPECT_EQ(whole, c.whole_rows);
        EXPECT_EQ(!l->scroll_bar_area().empty(), c.scrolls);
    }
}

TEST(layout, flex_children_share_the_rest_and_the_last_takes_the_odd_pixel) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    view->layout();
    // 600 - 149 leaves 451 for the two spacers around the one-click button.
    control* row = view->find("auto_done_btn")->parent();
    // Half of 451 rounds down to 225 for the first spacer, and the last takes the remaining 226.
    // That puts the button at 225 to 374, as in the start layout.
    EXPECT_EQ(row->item_at(0)->position().width(), 225);
    EXPECT_EQ(row->item_at(2)->position().width(), 226);
}
