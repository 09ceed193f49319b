// What the desktop says about its scale, read as GTK reads it.
#include "ui/toolkit/desktop_scale.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of inputs through the three scale readers, then checks how choose_scale ranks their
// answers. A reader returns an empty optional when its source gives nothing to go by, and
// choose_scale then moves on to the next source. A reading of 1.0 is an answer and not the same as
// an empty one.
TEST(desktop_scale, each_source_is_read_and_rounded_to_quarters) {
    struct case_row {
        const char* what;
        std::optional<double> got;
        std::optional<double> expected;
    };
    using toolkit::scale_from_display_dpi;
    using toolkit::scale_from_gdk;
    using toolkit::scale_from_xft_dpi;
    // The DPI rows expect the DPI over 96, to the nearest quarter: 280 / 96 is about 2.92, so 3.0,
    // while 72 / 96 is 0.75 and is raised to 1.0.
    const case_row cases[] = {
        {"GDK_SCALE=2", scale_from_gdk("2"), 2.0},
        {"GDK_SCALE=1", scale_from_gdk("1"), 1.0},
        {"GDK_SCALE=1.5 (GTK takes whole factors only)", scale_from_gdk("1.5"), std::nullopt},
        {"GDK_SCALE=0", scale_from_gdk("0"), std::nullopt},
        {"GDK_SCALE=abc", scale_from_gdk("abc"), std::nullopt},
        {"GDK_SCALE=2x", scale_from_gdk("2x"), std::nullopt},
        {"GDK_SCALE=9 is held to 4", scale_from_gdk("9"), 4.0},
        {"Xft.dpi 192", scale_from_xft_dpi("Xft.antialias:\t1\nXft.dpi:\t192\n"), 2.0},
        {"Xft.dpi 144", scale_from_xft_dpi("Xft.dpi: 144"), 1.5},
        {"Xft.dpi 120 is 1.25", scale_from_xft_dpi("Xft.dpi:\t120\n"), 1.25},
        {"Xft.dpi 72 is never below 1", scale_from_xft_dpi("Xft.dpi:\t72\n"), 1.0},
        {"no Xft.dpi", scale_from_xft_dpi("Xft.hinting:\t1\n"), std::nullopt},
        {"a broken Xft.dpi", scale_from_xft_dpi("Xft.dpi:\tlarge\n"), std::nullopt},
        {"a name that only starts alike", scale_from_xft_dpi("Xft.dpix:\t192\n"), std::nullopt},
        {"nothing", scale_from_xft_dpi(""), std::nullopt},
        {"a 96 DPI display", scale_from_display_dpi(96.0f), std::nullopt},
        {"a 130 DPI laptop is not scaled", scale_from_display_dpi(130.0f), std::nullopt},
        {"a 192 DPI display", scale_from_display_dpi(192.0f), 2.0},
        {"a 280 DPI display", scale_from_display_dpi(280.0f), 3.0},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.what);
        // Quarters have exact binary values, so the doubles can be compared without a tolerance.
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(desktop_scale, gdk_scale_wins_then_xft_dpi_then_the_display) {
    using toolkit::choose_scale;
    // The three values differ, so the result shows which source was taken.
    EXPECT_EQ(choose_scale(2.0, 1.5, 3.0), 2.0);
    EXPECT_EQ(choose_scale(std::nullopt, 1.5, 3.0), 1.5);
    EXPECT_EQ(choose_scale(std::nullopt, std::nullopt, 3.0), 3.0);
    EXPECT_EQ(choose_scale(std::nullopt, std::nullopt, std::nullopt), 1.0);
}

} // namespace
