#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the short-spaced samples of a probe gave, the three paced queries
// included: how many were sent and answered (a NOERROR reply with a record
// for the question), and over the answered ones the median and the 90th
// percentile (nearest rank) of their times.
struct sample_summary {
    std::uint32_t sent = 0;
    std::uint32_t answered = 0;
    double median_ms = 0;
    double p90_ms = 0;
};

// The summary of `answered_ms` (the times of the answered samples) out of
// `sent`. Sorts its argument.
sample_summary summarise_samples(std::uint32_t sent, std::vector<double>& answered_ms);

// How the pauses between the paced queries are filled with samples of the
// same question. Samples leave every `spacing_ms` on one socket of their own,
// each with its own random ID, so a lost one does not hold up the next; each
// may take `reply_wait_ms`, and none is sent later than that before the pause
// ends, so the paced queries keep their times exactly.
struct sampling_plan {
    std::uint32_t spacing_ms = 20;
    // At least this; a resolver whose first paced answer took longer gets
    // five times that, up to the paced queries' own time-out.
    std::uint32_t reply_wait_ms = 300;
    // Asked after every sample that was answered or given up on; true ends
    // the sampling of this probe (the pauses go on as plain pauses). Called
    // on the probing thread. May be empty: sample through both pauses.
    std::function<bool(const sample_summary&)> enough;
};

class probe_timing;

struct ping_dns_request {
    std::string address;     // the resolver: an IPv4 or IPv6 address literal, as the list gives it
    std::string test_domain; // already checked by the caller to be a valid DNS name
    // When requested, the probe ends (result_code::stopped); a wait for an
    // answer or a pause wakes at once. May be null.
    const stop_signal* stop = nullptr;
    // The selector's measurement; a quick "does it answer at all" check after
    // a switch asks for one query with a longer wait.
    std::uint32_t queries = 3;
    std::int32_t timeout_ms = 500;
    // The clock and the pauses; null: the system's. Tests script them.
    probe_timing* timing = nullptr;
    // With a plan, the pauses are filled with samples and `samples` (when
    // not null) receives their summary, on success and on ping_dns_failed
    // alike: a resolver that lost one paced query is still measured.
    const sampling_plan* sampling = nullptr;
    sample_summary* samples = nullptr;
};

// Measures one resolver: `queries` A queries for test_domain to port 53 of
// the address, each with a random ID and `timeout_ms` to answer (three of 500
// ms by default), with a pause of a second after each but the last (none
// after one that took longer than that; with a sampling plan the pauses are
// filled with samples and keep their length). Returns
// - success with the average answer time in whole milliseconds (truncated)
//   when every query got a NOERROR reply with at least one record for the
//   question;
// - ping_dns_failed when one did not (silence, another reply, an ICMP
//   refusal, no route from here to it), or the address is no literal or the
//   domain has no label form;
// - stopped when the stop flag ended it;
// - local_resource_failed when this machine ran out (no descriptor, memory
//   or buffer for a socket): nothing is known about the resolver then.
// Any number of calls may run at once, each with its own sockets. Prints
// nothing.
result_code ping_dns(const ping_dns_request& request, std::uint32_t& average_ms);

// The same measurement with the average before it is cut to whole
// milliseconds: for benchmarks that compare resolvers closer than a
// millisecond apart. `average_ms` is written only on success.
result_code ping_dns_exact(const ping_dns_request& request, double& average_ms);

// The check after a DNS setting was written: does the server at `address`
// (an address literal) answer an A query for `test_domain` with a record?
// One query with a second to answer, up to three tries; a truncated reply
// without the record is no pass. A stop request ends the tries early.
bool dns_server_answers(const std::string& address, const std::string& test_domain,
                        const stop_signal* stop = nullptr);
