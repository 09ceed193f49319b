/*
 * Lays out the main frame of the skin at two window sizes and compares control positions with
 * tables of expected rectangles. A test changes visibility, size or rows first and then calls
 * layout(), since positions follow those changes at the next layout. Rectangles are left, top,
 * right, bottom in view coordinates, with right and bottom exclusive, and an empty one marks a
 * control that is hidden or not laid out.
 */
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <gtest/gtest.h>

using toolkit::control;
using toolkit::rect;

namespace {

// A control by name, or by the path of child indexes from the root for the
// unnamed ones ("1" is the log row, "0/3" the version row of the banner).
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
    EXPECT_EQ(a.max_size, (toolkit::extent{600, 900}));
    EXPECT_EQ(a.round_corner, (toolkit::extent{5, 5}));
    EXPECT_EQ(a.caption, (rect{0, 0, 0, 262}));
    // The three rows fill the height: 262 for the banner, 218 for the log and 20 for the footer
    // make 500.
    view->layout();
    expect_placements(*view, {
                                 {"0", {0, 0, 600, 262}},   // banner
                                 {"1", {0, 262, 600, 480}}, // log row
                                 {"2", {0, 480, 600, 500}}, // footer
                                 {"professional_view", {}},
                                 {"min_btn", {560, 10, 570, 20}},
                                 {"exit_btn", {580, 10, 590, 20}},
                                 {"version_label", {420, 70, 510, 100}},
                                 {"auto_done_btn", {225, 150, 374, 211}},
                                 {"job_progress_bar", {}}, // hidden until a job reports
                                 {"log_list", {10, 262, 600, 480}},
                                 {"2/1", {10, 480, 600, 500}}, // copyright label
                             });
}

// The view fills the 400 pixels below the footer: three resolver rows, the
// chart in what the fixed rows leave, then the buttons and the adapters.
TEST(layout, professional_view_takes_400_of_900_and_gives_the_chart_the_rest) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    // Both the visibility and the new height have to be set before layout(): the view needs its
    // 400 pixels below the footer at 500.
    view->find("professional_view")->set_visible(true);
    view->set_size({600, 900});
    view->layout();
    // From 500 down, the fixed parts are 106 + 6 + 18 above the chart and 6 + 30 + 10 + 71 + 10 +
    // 30 below it, 287 in all. The chart gets 400 - 287 = 113 pixels, from 630 to 743.
    expect_placements(*view, {
                                 {"1", {0, 262, 600, 480}},
                                 {"2", {0, 480, 600, 500}},
                                 {"professional_view", {0, 500, 600, 900}},
                                 {"dns_info_list", {0, 500, 600, 606}},
                                 {"dns_chart_legend", {10, 612, 590, 630}},
                                 {"dns_chart", {10, 630, 590, 743}},
                                 {"export_btn", {440, 749, 520, 779}},
                                 {"freshen_dns_btn", {520, 749, 600, 779}},
                                 {"adapter_info_list", {0, 789, 600, 860}},
                                 {"switch_adapter_dns_btn", {420, 870, 520, 900}},
                                 {"freshen_adapter_btn", {520, 870, 600, 900}},
                             });
    // The progress bar sits under the one-click button, inside the banner.
    view->find("job_progress_bar")->set_visible(true);
    view->layout();
    expect_placements(*view, {{"job_progress_bar", {150, 217, 450, 235}}});
    // Hiding it again gives the first layout back.
    view->find("professional_view")->set_visible(false);
    // Going back needs the old height as well as the hidden view, or the frame would still be laid
    // out in 900 pixels.
    view->set_size({600, 500});
    view->layout();
    expect_placements(*view, {{"professional_view", {}}, {"log_list", {10, 262, 600, 480}}});
}

TEST(layout, template_rows_are_35_pixels_and_the_lists_show_two_and_three_whole_rows) {
    auto view = load_main_frame();
    ASSERT_TRUE(view);
    view->find("professional_view")->set_visible(true);
    view->set_size({600, 900});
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
             {"dns_info_list", "dns_info_item.xml", "dns_marks_label", 4, 3, true},
         }) {
        SCOPED_TRACE(c.list_name);
        auto* l = view->find_as<toolkit::list>(c.list_name);
        ASSERT_NE(l, nullptr);
        // One pixel of header makes the row space exact: the adapter list is 71 high, leaving 70
        // for two rows of 35, and the resolver list is 106 high, leaving 105 for three.
        l->set_header_height(1);
        for (int i = 0; i < c.rows_added; ++i) {
            std::string error;
            auto row = view->build_template(c.template_file, error);
            ASSERT_NE(row, nullptr) << error;
            EXPECT_EQ(row->kind(), "ListContainerElement");
            EXPECT_NE(row->find(c.label), nullptr);
            // The list takes ownership here, so `row` is null afterwards and has to be checked
            // before this call.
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
            // Counts a row only when it lies fully inside the rows area. Four resolver rows need
            // 140 of the 105 pixels, so three count and the scroll bar appears; two adapter rows
            // fill their 70 exactly and need none.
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
