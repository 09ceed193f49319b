#pragma once

#include "core/result_code.h"

#include <atomic>
#include <cstdint>
#include <string>

struct ping_dns_request {
    std::string address;     // the resolver, as the list gives it
    std::string test_domain; // already checked by the caller to be a valid DNS name
    const std::atomic<bool>* stop =
        nullptr; // when set to true, the probe ends promptly (ping_dns_failed)
    // The selector's measurement; a quick "does it answer at all" check after
    // a switch asks for one query with a longer wait.
    std::uint32_t queries = 3;
    std::int32_t timeout_ms = 500;
};

// Measures one resolver: `queries` A queries for test_domain to port 53,
// `timeout_ms` each (three of 500 ms by default), with the engine's usual pause between queries. An
// answer counts only when it is NOERROR and answers the question with at least one record; any
// other answer is lost like a time-out. Returns success with the average answer time in whole
// milliseconds, or ping_dns_failed when a query went unanswered, the address or domain is unusable,
// or the stop flag was set. Thread-safe: any number of calls may run at once, each with its own
// state, sockets and buffers. Prints nothing.
result_code ping_dns(const ping_dns_request& request, std::uint32_t& average_ms);

// The same measurement with the average as the engine sums it, before it is
// cut to whole milliseconds: for benchmarks that compare resolvers closer
// than a millisecond apart. `average_ms` is written only on success.
result_code ping_dns_exact(const ping_dns_request& request, double& average_ms);
