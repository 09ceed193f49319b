#pragma once

#include "ui/toolkit/bar_chart.h"
#include "words/catalogue.h"
#include "workflows/selector_results.h"

#include <string>
#include <vector>

// How the professional view shows the measured resolvers: the texts of the
// list's figure columns and the chart's rows. The words among them (the
// marks, a resolver that did not answer) come from `texts`; the seed's are
// given here.

// "85ms" (the mean of the uncached lookups), or "-" when they did not run.
std::string uncached_text(const dns_info& row);
// "23.4ms", or "-" for a resolver that is not ranked.
std::string ranking_text(const dns_info& row);
// The marks, space-separated: 当前, 劫持, 丢失N (uncached lookups without an
// honest reply), 首选 or 备用, and the DoT figures ("DoT握手H/首次F/之后Lms")
// or DoT未通过 (its certificate, name or service failed); empty when there
// is none.
std::string marks_text(const words::catalogue& texts, const dns_info& row);

// The colours the chart marks resolvers with: each bar and mark at least
// 3:1 on the chart's white, and the thick bars' colours, in which the notes
// are written, 4.5:1.
namespace race_colours {
constexpr toolkit::argb ranked = 0xFF1768B0;
constexpr toolkit::argb ranked_uncached = 0xFF4A8FCB;
// Lost: the cached queries went unanswered (the whole row), or uncached
// lookups were lost (the thin bar only).
constexpr toolkit::argb lost = 0xFF9A6200;
constexpr toolkit::argb lost_uncached = 0xFFB87A10;
constexpr toolkit::argb redirects = 0xFFC42B2B;
constexpr toolkit::argb redirects_uncached = 0xFFE06A6A;
// The squares before the address.
constexpr toolkit::argb chosen_mark = 0xFF1E7B34;
constexpr toolkit::argb current_mark = 0xFF8E44AD;
// The tick on the thick bar at the samples' p90.
constexpr toolkit::argb tail = 0xFF202020;
} // namespace race_colours

// One chart row per resolver in ranking order: the ranked ones by their
// ranking figure, then the others in the order given. The thick bar is the
// cached figure, the thin one the uncached, with a tick at the samples' p90
// where any were answered; the note is the ranking figure
// and the marks. A row is drawn in the colour of redirection, of a resolver
// that did not answer, or of a ranked one.
std::vector<toolkit::chart_row> race_chart_rows(const words::catalogue& texts,
                                                const std::vector<dns_info>& rows);
