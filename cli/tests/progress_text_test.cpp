/*
 * Compares whole status lines, so both the wording and the bar's cells are fixed by the table. The
 * writing row passes 8 of 8 to show that counts leave the other steps' text alone.
 */
#include "cli/progress_text.h"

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
        // Width 8 equals the largest total, so one finished probe fills one cell: 3 * 8 / 8 = 3.
        EXPECT_EQ(progress_text(row.step, row.done, row.total, 8), row.expected);
    }
}

} // namespace
