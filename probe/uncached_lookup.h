#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class probe_timing;

// A resolver's uncached lookups: questions for fresh random names under a
// zone without wildcard, which no cache can hold. An honest resolver has to
// ask the zone's servers and comes back with NXDOMAIN; the time that takes is
// what a user waits for any name the resolver has not seen yet. A resolver
// that answers such a name with an address makes up answers (it redirects
// typing errors to its own pages) and must never be chosen.

// Length of the random label put in front of the zone.
inline constexpr std::size_t uncached_label_length = 12;

// A fresh label of uncached_label_length lowercase letters and digits from
// the kernel's random source, or nothing when it has none to give.
std::optional<std::string> random_uncached_label();

// A fresh label of `length` lowercase letters and digits, the first a
// letter when `letter_first`; nothing without random bytes.
std::optional<std::string> random_label(std::size_t length, bool letter_first);

// A fresh label that reads like a word someone mistyped: consonants and
// vowels in turn, `length` letters.
std::optional<std::string> typo_like_label(std::size_t length);

// One name that exists nowhere, and the type it is asked for.
struct nowhere_question {
    std::string name;
    std::uint16_t type = 1; // A or AAAA
};

// Fresh second-level names under `tlds` (in turn), of varied shape so that a
// resolver cannot spare one pattern: letter-first random, typo-like, two
// levels deep, long with digits; asked for A and AAAA in turn. Four names
// (none when `tlds` is empty); nothing without random bytes.
std::optional<std::vector<nowhere_question>>
nowhere_questions(const std::vector<std::string>& tlds);

// What one of the zone's names got back: the name said not to exist
// (NXDOMAIN), an honest reply without an address (NODATA), an address (made
// up, unless the zone holds a wildcard), or no honest reply at all.
enum class zone_name_verdict { does_not_exist, no_address, address, lost };

struct zone_name_answer {
    std::string name;
    zone_name_verdict verdict = zone_name_verdict::lost;
    std::string address; // the first given, for verdict address
};

struct uncached_request {
    std::string address; // the resolver: an IPv4 or IPv6 address literal
    std::uint16_t port = 53;
    std::string zone; // already checked by the caller to be a valid DNS name
    // Ends the lookups at once (result_code::stopped). May be null.
    const stop_signal* stop = nullptr;
    // Three: in the recursive lab the figure's spread is a few milliseconds
    // with 2, 3 or 5 alike (bench/uncached_spread.sh), so the count is set
    // by what one lost lookup weighs (a third of the time-out) and by the
    // worst case, count times the time-out.
    std::uint32_t count = 3;
    // Long enough for a recursion that retries once at another of the
    // zone's servers (unbound's first wait for a server it has not timed is
    // 376 ms); short enough that `count` lookups stay within about three
    // seconds.
    std::int32_t timeout_ms = 1000;
    // The clock of the figures; null: the system's. Tests script it.
    probe_timing* timing = nullptr;
    // Top-level domains whose registries forbid wildcard records (com,
    // net): fresh second-level names under them cannot exist anywhere, so
    // an address for one is made up by the resolver, whatever the uncached
    // zone holds, and no honest reply for any of them says that the server
    // does not recurse for names outside its own zone. Empty: not asked.
    std::vector<std::string> nowhere_tlds;
    // Not empty: these names (each already checked to be a valid DNS name)
    // are asked in place of `count` fresh ones under the zone, so that a
    // second resolver can be asked what a first one was.
    std::vector<std::string> zone_names = {};
};

struct uncached_result {
    // Mean over all `count` lookups; a lost one counts as the time-out.
    double uncached_ms = 0;
    // Lookups without an honest reply: silence, an ICMP refusal, SERVFAIL,
    // REFUSED or any other error code, a cut reply without records.
    std::uint32_t lost = 0;
    // Over the lookups with a reply that counts (honest or redirected): their
    // mean, median and longest time; zero when there was none.
    double answered_mean_ms = 0;
    double median_ms = 0;
    double max_ms = 0;
    // Some reply gave an address for a random name (an A record for the
    // question, directly or through a CNAME). NXDOMAIN and NOERROR without
    // records are honest.
    bool redirects = false;
    // The addresses given for the zone's random names (the first of each
    // reply): the same address from resolvers of several operators means a
    // wildcard in the zone, not redirection.
    std::vector<std::string> zone_addresses;
    // Every zone name asked, in order, with what it got.
    std::vector<zone_name_answer> zone_answers;
    // The names that exist nowhere (nowhere_tlds): asked, without an honest
    // reply, answered with an address, and the mean time of those with a
    // reply that counts.
    std::uint32_t nowhere_sent = 0;
    std::uint32_t nowhere_lost = 0;
    bool nowhere_redirects = false;
    double nowhere_answered_mean_ms = 0;
};

// Asks `count` A queries, one after the other without a pause, each for a
// fresh random label under the zone (12, 8 and 16 characters in turn; or
// the request's zone_names, one query each, instead), then
// the names that exist nowhere, through the resolver at the address.
// Returns
// - success with `result` filled, whatever the replies were: a lost lookup
//   weighs in the figure but does not disqualify;
// - ping_dns_failed when the address is no literal or the name has no label
//   form (nothing was sent);
// - stopped when the stop ended it;
// - local_resource_failed when this machine ran out (no descriptor, memory
//   or buffer for a socket) or has no random bytes: nothing is known about
//   the resolver then. A resolver without a route counts as lost lookups.
// `result` is written only on success. Uses the request's timing. Any number
// of calls may run at once. Prints nothing.
result_code measure_uncached(const uncached_request& request, uncached_result& result);
