#pragma once

#include "workflows/selector_results.h"

#include <string>
#include <vector>

// The measured resolvers as files a user keeps and compares: CSV for a
// spreadsheet, JSON for a script. Both carry one record per resolver with
// every figure, in the order given (ranking order as the workflows hand it
// back). Fields: address, family ("ipv4", "ipv6"), view, uptime, cached_ms,
// uncached_ms, ranking_ms, uncached_lost, answered, redirects, current,
// chosen ("primary", "backup" or empty), tls_name, dot_handshake_ms,
// dot_first_query_ms, dot_later_queries_ms (set when the server passed its
// DoT check). A figure that was not measured is empty in CSV and null in
// JSON; milliseconds are decimal with one digit after the point.

// Where the rows came from, for the JSON's header.
struct export_context {
    // UTC, ISO 8601 ("2026-12-15T22:15:03Z").
    std::string time;
    // The list service the rows were measured from.
    std::string list_source;
    // The adapter the job wrote to or kept (empty for a refresh).
    std::string adapter;
};

// A header line and one line per row, CRLF-ended as RFC 4180 has it; a
// field with a comma, a quote or a line break is quoted.
std::string rows_as_csv(const std::vector<dns_info>& rows);

// {"time": .., "list_source": .., "adapter": .., "resolvers": [..]}, UTF-8,
// one document followed by a newline.
std::string rows_as_json(const std::vector<dns_info>& rows, const export_context& context);

// The present time in the form export_context::time takes.
std::string export_time_now();
