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
// DoT check), samples_sent, samples_answered (the cached samples, loss is
// the difference), median_ms, p90_ms (their answer times), nowhere_sent,
// nowhere_lost (the names that exist nowhere), zone_wildcard (the uncached
// zone was found to hold a wildcard in this run), tcp (answered over TCP;
// empty or null when not asked), dnssec ("validating", "not_validating",
// "unknown"). A figure that was not measured is empty in CSV and null in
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

// Who reads an export first: a program or a file (a spreadsheet, a script),
// or a terminal, which must never act on the list's strings.
enum class export_target { file, terminal };

// A header line and one line per row, CRLF-ended as RFC 4180 has it; a
// field with a comma, a quote or a line break is quoted. Strings come from
// the list, so nothing in them may run in a spreadsheet: a field that starts
// with "=", "+", "-", "@", a tab or a carriage return is written with a
// leading "'" and quoted (OWASP's advice against CSV injection), so that it
// reads as text. NUL is left out: spreadsheets and C programs cut a line
// there. On a terminal every field is also escaped as the table's are
// (core/terminal_text.h): the terminal gets no control, C1, bidirectional or
// separator character, only their visible escapes.
std::string rows_as_csv(const std::vector<dns_info>& rows,
                        export_target target = export_target::file);

// {"time": .., "list_source": .., "adapter": .., "resolvers": [..]}, UTF-8,
// one document followed by a newline. Every control character (C0, DEL and
// C1) and the line and paragraph separators U+2028 and U+2029 are written as
// \uXXXX escapes, so the document reads back to the same strings and holds no
// byte a terminal or a JavaScript parser acts on; on a terminal the
// bidirectional embeddings, overrides and isolates are escaped too. A byte
// that is no UTF-8 (never in a list, whose strings are checked) becomes
// U+FFFD.
std::string rows_as_json(const std::vector<dns_info>& rows, const export_context& context,
                         export_target target = export_target::file);

// The present time in the form export_context::time takes.
std::string export_time_now();
