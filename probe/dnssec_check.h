#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"

#include <cstdint>

class probe_timing;
#include <string>

// Whether a resolver validates DNSSEC, from two questions asked with DO: a
// name in a signed zone (a validating resolver answers it with AD set) and a
// name whose signature is broken (a validating resolver refuses it with
// SERVFAIL, one that does not validate answers it).
enum class dnssec_verdict {
    unknown,        // lost or refused replies, or the two disagree
    validating,     // AD on the signed name, SERVFAIL on the broken one
    not_validating, // no AD on the signed name, and the broken one answered
};

struct dnssec_request {
    std::string address;
    std::uint16_t port = 53;
    std::string signed_name;
    std::string broken_name;
    const stop_signal* stop = nullptr;
    // A broken chain can make a validator walk the zone's keys first.
    std::int32_t timeout_ms = 1500;
    // The clock of the exchanges; null: the system's.
    probe_timing* timing = nullptr;
};

// Success with `verdict` set; stopped; local_resource_failed when this
// machine could not ask; ping_dns_failed when nothing could be sent (no
// address literal, a name without a label form). Any number of calls may
// run at once.
result_code check_dnssec(const dnssec_request& request, dnssec_verdict& verdict);
