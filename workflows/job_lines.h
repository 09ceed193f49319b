#pragma once

#include "core/progress_log.h"

#include <utility>
#include <vector>

namespace workflows {

// A job's own line, as a value: its kind and the values its comment names
// (core/events/job_events.h), at the level of the line's colour.
inline void job_line(progress_log& log, event_level level, job_event_kind kind,
                     std::vector<event_value> values = {}) {
    log.report(level, job_event{kind, std::move(values)});
}

inline void job_info(progress_log& log, job_event_kind kind, std::vector<event_value> values = {}) {
    job_line(log, event_level::info, kind, std::move(values));
}

inline void job_warning(progress_log& log, job_event_kind kind,
                        std::vector<event_value> values = {}) {
    job_line(log, event_level::warning, kind, std::move(values));
}

inline void job_error(progress_log& log, job_event_kind kind,
                      std::vector<event_value> values = {}) {
    job_line(log, event_level::error, kind, std::move(values));
}

} // namespace workflows
