#pragma once

#include "workflows/job_control.h"

#include <cstddef>
#include <string>

// The one line a terminal shows of a running job: the step and, while the
// resolvers are measured, a bar of `width` cells with how many have
// finished, e.g. "测速 [#########...........] 9/20". Finished probes are
// counted whatever their order, so the bar never runs ahead.
std::string progress_text(workflows::job_step step, std::size_t done, std::size_t total,
                          std::size_t width = 24);
