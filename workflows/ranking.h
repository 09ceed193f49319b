#pragma once

#include "core/progress_log.h"
#include "workflows/lookup_model.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_results.h"

#include <cstdint>
#include <vector>

namespace workflows {

// The time an application can expect a lookup to take through `first`
// (with `second` as the stub's next server; null: `first` stands in for
// its own backup): the cached and uncached cases weighed by how often each
// happens, each priced through the stub (lookup_model.h) with the
// resolver's answer time (cached: its median and tail, cached_answer_ms;
// uncached: the mean of the answered lookups) and its loss (the share of
// samples, and of uncached lookups, that went unanswered). A resolver whose
// uncached lookups did not run is priced on its cached figures alone.
// With a fifth of the weight on misses, a resolver 3 ms faster on hits but
// 300 ms slower on misses is 57.6 ms worse; through glibc's defaults, losing
// one cached query in fifteen costs about 270 ms.
double ranking_figure(const dns_info& first, const dns_info* second, const stub_model& stub);

// Guards the redirection verdict against a wildcard in the uncached zone:
// when resolvers of two or more views gave the same address for the zone's
// fresh names, or every resolver gave addresses for all of them while one
// is honest about names that exist nowhere, the zone answers for itself.
// Says so in one line and drops the zone's verdict and figures for every
// resolver (the names that exist nowhere stand in). Otherwise writes the
// line of each resolver that redirected the zone's names (one that redirects
// names that exist nowhere had its line with its probe).
void judge_uncached_zone(measurements& measured, const std::string& zone, progress_log& log);

// The first half of that verdict: true, with its line written and the zone's
// verdict dropped, when the zone answers for itself.
bool zone_answers_for_itself(measurements& measured, const std::string& zone, progress_log& log);

// The row one measured resolver makes, before any ranking or choice.
// Priced for `stub`.
dns_info measured_row(const measurement& resolver, const stub_model& stub = {});

// The rows of a measurement in ranking order: the ranked resolvers (most
// samples answered, honest, recursing) by their ranking figure, then those that redirect by their
// cached time, then the unanswered ones; equal figures keep list order. A
// resolver whose uncached lookups did not run (no zone set) is ranked by its
// cached time alone.
std::vector<dns_info> ranked_rows(const measurements& measured, const stub_model& stub = {});

} // namespace workflows
