#pragma once

#include "words/catalogue.h"
#include "workflows/job_control.h"

#include <cstddef>
#include <string>

// The one line a terminal shows of a running job: the step and, while the
// resolvers are measured, a bar with how many have finished, e.g.
// "测速 [#########...........] 9/20". Finished probes are counted whatever
// their order, so the bar never runs ahead. The line fits a terminal of
// `columns` display columns without touching its last one, so that it never
// wraps: the bar has up to 24 cells and shrinks with the width, and where
// fewer than four cells would fit it is left out ("测速 9/20"). With
// `columns` 0 (the width is not known) the bar has its 24 cells. The words
// are the seed's, or those of `texts`.
std::string progress_text(workflows::job_step step, std::size_t done, std::size_t total,
                          std::size_t columns = 0,
                          const words::catalogue& texts = words::catalogue::seed());
