#pragma once

#include "core/events/job_events.h"

#include <string>

namespace workflows {

// Why the authorities for DNS-over-TLS certificates cannot be read, as the
// front end found it before the job: the file, the reason (none when they
// can be read, or are the system's) and the C library's own words, kept for
// the detail line.
struct dot_trust_fault {
    std::string file;
    job_failure reason = job_failure::none;
    std::string detail;

    bool operator==(const dot_trust_fault&) const = default;
};

} // namespace workflows
