#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <functional>
#include <vector>

// One interface's running totals since it came up, kept for one call. The
// counters are 64-bit, the kernel's own width, so a busy adapter never wraps
// to look idle.
struct interface_traffic {
    std::uint32_t interface_index = 0;
    std::uint64_t received_octets = 0;
    std::uint64_t sent_octets = 0;
    bool operator==(const interface_traffic&) const = default;
};

// Why the counters could not be read.
enum class counters_error {
    none,
    no_socket,        // the socket to the kernel could not be opened
    request_failed,   // the request could not be sent
    receive_failed,   // reading an answer failed
    refused,          // the kernel answered with an error
    malformed,        // an answer did not hold together
    timed_out,        // no complete answer within the time allowed
    out_of_datagrams, // more answer datagrams than any real dump takes
};

// A few plain words on the error, for a log line.
const char* describe(counters_error error);

// Appends one row per interface the kernel knows. On failure `out` may hold
// some rows already; callers read into a vector of their own. Bounded in time:
// returns timed_out rather than waiting on a kernel that never answers. Runs
// on the calling thread.
counters_error read_interface_counters(std::vector<interface_traffic>& out);

// What the adapter list reads its counters through; tests script it.
using counters_reader = std::function<counters_error(std::vector<interface_traffic>&)>;

// The workflow's step: appends the rows to `out` and returns success, or
// logs which step failed and why and returns adapter_stats_failed with `out`
// untouched.
result_code read_interface_traffic(const counters_reader& reader,
                                   std::vector<interface_traffic>& out, progress_log& log);
result_code read_interface_traffic(std::vector<interface_traffic>& out, progress_log& log);
