#pragma once

#include "ui/toolkit/bar_chart.h"
#include "workflows/selector_results.h"

#include <string>
#include <vector>

// How the professional view shows the measured resolvers: the texts of the
// list's figure columns and the chart's rows.

// "85ms" (the mean of the uncached lookups), or "-" when they did not run.
std::string uncached_text(const dns_info& row);
// "23.4ms", or "-" for a resolver that is not ranked.
std::string ranking_text(const dns_info& row);
// The marks, space-separated: 当前, 劫持, 丢失N (uncached lookups without an
// honest reply), 首选 or 备用, and the DoT figures ("DoT握手H/首次F/之后Lms")
// or DoT未通过 (its certificate, name or service failed); empty when there
// is none.
std::string marks_text(const dns_info& row);

// The colours the chart marks resolvers with.
namespace race_colours {
constexpr toolkit::argb ranked = 0xFF1A86D2;
constexpr toolkit::argb ranked_uncached = 0xFF8CC3E9;
// Lost: the cached queries went unanswered (the whole row), or uncached
// lookups were lost (the thin bar only).
constexpr toolkit::argb lost = 0xFFFFB700;
constexpr toolkit::argb lost_uncached = 0xFFFFDB80;
constexpr toolkit::argb redirects = 0xFFE04343;
constexpr toolkit::argb redirects_uncached = 0xFFF0A1A1;
// The squares before the address.
constexpr toolkit::argb chosen_mark = 0xFF2EA043;
constexpr toolkit::argb current_mark = 0xFF8E44AD;
} // namespace race_colours

// One chart row per resolver in ranking order: the ranked ones by their
// ranking figure, then the others in the order given. The thick bar is the
// cached figure, the thin one the uncached; the note is the ranking figure
// and the marks. A row is drawn in the colour of redirection, of a resolver
// that did not answer, or of a ranked one.
std::vector<toolkit::chart_row> race_chart_rows(const std::vector<dns_info>& rows);
