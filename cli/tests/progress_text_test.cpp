#include "cli/progress_text.h"
#include "core/terminal_text.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using workflows::job_step;

TEST(progress_text, names_the_step_and_fills_the_bar_by_finished_probes) {
    const struct {
        job_step step;
        std::size_t done, total;
        const char* expected;
    } cases[] = {
        {job_step::list, 0, 0, "正在下载DNS列表..."},
        {job_step::measuring, 0, 8, "测速 [........] 0/8"},
        {job_step::measuring, 3, 8, "测速 [###.....] 3/8"},
        {job_step::measuring, 8, 8, "测速 [########] 8/8"},
        // A count past the total (never sent) does not overflow the bar.
        {job_step::measuring, 9, 8, "测速 [########] 8/8"},
        {job_step::measuring, 0, 0, "测速 [########] 0/0"},
        {job_step::writing, 8, 8, "正在写入网卡DNS..."},
        {job_step::checking, 0, 0, "正在检查新的DNS..."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        // "测速 [" and "] 8/8" take 11 columns, one stays free: 8 cells in 20.
        EXPECT_EQ(progress_text(row.step, row.done, row.total, 20), row.expected);
    }
}

// However narrow the terminal, the line leaves its last column free; the
// bar shrinks, and goes where it would be too short to read.
TEST(progress_text, fits_the_terminal_it_is_drawn_on) {
    const struct {
        std::size_t columns;
        const char* expected;
    } cases[] = {
        {0, "测速 [############............] 6/12"},   // width unknown: 24 cells
        {200, "测速 [############............] 6/12"}, // never wider than 24
        {30, "测速 [########.........] 6/12"},         // 29 columns
        {25, "测速 [######......] 6/12"},
        {17, "测速 [##..] 6/12"},
        {16, "测速 6/12"},
        {5, "测速 6/12"}, // the log cuts what still does not fit
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.columns);
        const auto text = progress_text(job_step::measuring, 6, 12, row.columns);
        EXPECT_EQ(text, row.expected);
        if (row.columns >= 10) {
            EXPECT_LT(display_width(text), row.columns);
        }
    }
}

// The same line in English: the label's own width sets the bar's.
TEST(progress_text, speaks_the_catalogue_language) {
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    std::string problem;
    const auto english = words::load_catalogue(
        std::filesystem::path(build ? build : ".") / "locale/en/LC_MESSAGES/vantoro.mo", problem);
    ASSERT_EQ(problem, "");
    EXPECT_EQ(progress_text(job_step::list, 0, 0, 20, english), "Downloading the DNS list...");
    EXPECT_EQ(progress_text(job_step::writing, 0, 0, 20, english), "Writing the adapter's DNS...");
    EXPECT_EQ(progress_text(job_step::checking, 0, 0, 20, english), "Checking the new DNS...");
    // "Measuring [" and "] 6/12" take 17 columns, one stays free: 7 cells in 25.
    EXPECT_EQ(progress_text(job_step::measuring, 6, 12, 25, english), "Measuring [###....] 6/12");
    EXPECT_EQ(progress_text(job_step::measuring, 6, 12, 20, english), "Measuring 6/12");
}

} // namespace
