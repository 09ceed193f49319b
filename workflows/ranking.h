#pragma once

#include "workflows/resolver_probing.h"
#include "workflows/selector_results.h"

#include <cstdint>
#include <vector>

namespace workflows {

// The share of a user's lookups that a resolver answers from its cache.
// Measurements of busy recursive resolvers put it at about four in five
// (Jung, Sit, Balakrishnan and Morris, "DNS Performance and the
// Effectiveness of Caching", IEEE/ACM ToN 2002: 80-87% for address lookups;
// later studies of public resolvers report the same range). The rest are
// misses, which cost what the uncached lookups measure.
inline constexpr double cached_share = 0.8;

// The time a user can expect a lookup to take through a resolver: its
// cached and uncached figures weighed by how often each case happens. With
// a fifth of the weight on misses, a resolver 3 ms faster on hits but 300 ms
// slower on misses is 57.6 ms worse.
inline double ranking_figure(double cached_ms, double uncached_ms) {
    return cached_share * cached_ms + (1 - cached_share) * uncached_ms;
}

// A server in use is kept when the best candidate is not better than it by
// more than this: the larger of a fixed floor and a share of the
// candidate's figure. The figures of one resolver move by a few percent from
// run to run (and by a millisecond or two on a quiet link), so a smaller
// difference is noise, and switching on noise would only churn the setting.
inline constexpr double keep_margin_floor_ms = 3;
inline constexpr double keep_margin_share = 0.10;

inline double keep_margin(double candidate_ms) {
    const double share = keep_margin_share * candidate_ms;
    return share > keep_margin_floor_ms ? share : keep_margin_floor_ms;
}

// The row one measured resolver makes, before any ranking or choice.
dns_info measured_row(const measurement& resolver);

// The rows of a measurement in ranking order: the ranked resolvers (answered
// and honest) by their ranking figure, then those that redirect by their
// cached time, then the unanswered ones; equal figures keep list order. A
// resolver whose uncached lookups did not run (no zone set) is ranked by its
// cached time alone.
std::vector<dns_info> ranked_rows(const measurements& measured);

} // namespace workflows
