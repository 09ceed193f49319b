/*
 * Fills the log list with plain labels and checks scrolling, content height and which rows get a
 * position. A row out of view keeps an empty rectangle, so counting the others shows how much work
 * a layout does, even with 100000 rows. Scrolling, hiding and clearing show in the positions after
 * the next paint or layout, which is why one comes before each group of checks.
 */
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <gtest/gtest.h>

namespace {

class long_log : public ::testing::Test {
protected:
    void SetUp() override {
        view = load_main_frame();
        ASSERT_TRUE(view);
        log = view->find_as<toolkit::list>("log_list");
        ASSERT_NE(log, nullptr);
    }
    // Names lines by the current count, so the numbering continues over several calls. The list
    // takes ownership of each label.
    void append(int count) {
        for (int i = 0; i < count; ++i) {
            auto line = std::make_unique<toolkit::label>();
            line->set_text_color(0xFF1A86D2);
            line->set_text("line " + std::to_string(log->count()));
            log->add(std::move(line));
        }
    }
    std::size_t laid_out_rows() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < log->count(); ++i) {
            // An empty position means that the row was left out of the last layout.
            n += log->item_at(i)->position().empty() ? 0 : 1;
        }
        return n;
    }

    std::unique_ptr<toolkit::skin_view> view;
    toolkit::list* log = nullptr;
};

} // namespace

TEST_F(long_log, only_the_rows_in_view_are_laid_out_and_the_end_stays_visible) {
    auto surface = toolkit::make_surface(600, 500);
    append(100000);
    log->scroll_to_end();
    view->paint(surface.get());
    const int row_height = log->item_at(0)->preferred_height(view->resources());
    // Whole rows that fit, plus one cut off at the top and one at the bottom. With rows of 20
    // pixels, an area of 218 would give 10 + 2 = 12.
    const std::size_t fits = static_cast<std::size_t>(log->rows_area().height() / row_height) + 2;
    EXPECT_LE(laid_out_rows(), fits);
    // last_shown is one past the last row in view, so at the end it equals the count.
    EXPECT_EQ(log->last_shown(), log->count());
    EXPECT_EQ(log->item_at(log->count() - 1)->position().bottom, log->rows_area().bottom);
    EXPECT_TRUE(log->item_at(0)->position().empty());
    // The full height counts rows that were never laid out, as the scroll range depends on it.
    EXPECT_EQ(log->content_height(), 100000 * row_height);

    // Another line moves the view on by one row.
    append(1);
    log->scroll_to_end();
    view->paint(surface.get());
    EXPECT_EQ(log->item_at(log->count() - 1)->position().bottom, log->rows_area().bottom);
    EXPECT_TRUE(log->item_at(log->count() - 1 - fits)->position().empty());
    EXPECT_LE(laid_out_rows(), fits);

    // Scrolling to the top lays out the first rows again.
    log->set_scroll_position(0);
    view->layout();
    EXPECT_EQ(log->first_shown(), 0u);
    EXPECT_EQ(log->item_at(0)->position().top, log->rows_area().top);
    EXPECT_LE(laid_out_rows(), fits);
}

TEST_F(long_log, hiding_a_row_and_clearing_the_list_update_the_heights) {
    append(20);
    view->layout();
    const int row_height = log->item_at(0)->position().height();
    ASSERT_GT(row_height, 0);
    EXPECT_EQ(log->content_height(), 20 * row_height);
    log->item_at(3)->set_visible(false);
    log->item_at(4)->set_fixed_height(50);
    view->layout();
    // The hidden row 3 adds nothing and row 4 adds its fixed 50, which leaves 18 of the 20 rows at
    // normal height.
    EXPECT_EQ(log->content_height(), 18 * row_height + 50);
    EXPECT_EQ(log->item_at(5)->position().top, log->item_at(4)->position().top + 50);
    // Selected first, so that the -1 below shows that clearing drops a selection.
    log->select_item(2);
    log->remove_all();
    view->layout();
    EXPECT_EQ(log->count(), 0u);
    EXPECT_EQ(log->content_height(), 0);
    EXPECT_EQ(log->current_selection(), -1);
    EXPECT_TRUE(log->scroll_bar_area().empty());
}

TEST_F(long_log, the_scroll_bar_moves_the_rows) {
    append(50);
    view->layout();
    const toolkit::rect bar = log->scroll_bar_area();
    ASSERT_FALSE(bar.empty());
    struct case_row {
        const char* name;
        toolkit::point press;
        int expected;
    };
    const int page = log->rows_area().height();
    // The cases build on each other and must keep this order: the position goes from 0 to 20, back
    // to 0, then down by one page. The track point, 20 above the bottom, lies just over the down
    // arrow.
    for (const auto& c : std::vector<case_row>{
             {"down arrow", {bar.left + 8, bar.bottom - 8}, 20},
             {"up arrow", {bar.left + 8, bar.top + 8}, 0},
             {"track below the thumb", {bar.left + 8, bar.bottom - 20}, page},
         }) {
        SCOPED_TRACE(c.name);
        view->mouse_down(c.press);
        view->mouse_up(c.press);
        view->layout();
        EXPECT_EQ(log->scroll_position(), c.expected);
    }
    // The point lies inside the log. One notch up moves the rows back by 60 pixels from the page
    // reached above.
    view->mouse_wheel({300, 300}, 1);
    view->layout();
    EXPECT_EQ(log->scroll_position(), page - 60);
}
