#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a lookup costs an application on this machine. Applications do not
// ask a resolver themselves: they go through the machine's stub resolver,
// which asks the first server, waits its time-out when no reply comes, and
// then asks the next. A lost query therefore costs the time-out and then the
// backup's answer, which is why a resolver that loses one reply in twenty is
// worse than one a few milliseconds slower that loses none.
namespace workflows {

enum class stub_kind {
    // glibc's resolver reading resolv.conf, which NetworkManager writes.
    glibc,
    // systemd-resolved, where NetworkManager hands DNS to it.
    resolved,
};

struct stub_model {
    stub_kind kind = stub_kind::glibc;
    // What one lost query costs before the stub asks again: glibc's
    // `options timeout:` (5 s unless resolv.conf says otherwise); for
    // systemd-resolved its shortest retransmission time.
    std::uint32_t timeout_ms = 5000;
    // Rounds over the servers (glibc's `options attempts:`, 2 by default).
    std::uint32_t attempts = 2;
    bool operator==(const stub_model&) const = default;
};

// systemd-resolved resends a query it has no reply to after its shortest
// retransmission time-out (DNS_TIMEOUT_MIN_USEC in its sources, 500 ms),
// then moves on to the next server.
inline constexpr std::uint32_t resolved_retransmit_ms = 500;
inline constexpr std::uint32_t resolved_attempts = 2;

// The stub that NetworkManager's DNS mode (DnsManager.Mode) puts in front
// of applications: systemd-resolved for "systemd-resolved", else glibc with
// the time-out and attempts of `resolv_conf` (the text of /etc/resolv.conf;
// the last `options` line that sets one wins, values as glibc clamps them:
// time-out 1 to 30 s, attempts 1 to 5).
stub_model stub_model_of(std::string_view dns_mode, std::string_view resolv_conf);

// "glibc 5000ms×2" or "systemd-resolved 500ms×2", for the log.
std::string stub_model_text(const stub_model& model);

// One server as the model sees one kind of lookup through it: its time when
// it answers, and the share of queries it loses.
struct server_cost {
    double answer_ms = 0;
    double loss = 0; // 0 to 1
};

// The expected time of one lookup through the stub with `servers` in order
// (its first, then its second): each round asks every server in turn, a lost
// query costing the time-out; after the last round the lookup fails, and has
// cost every time-out waited.
double expected_lookup_ms(const std::vector<server_cost>& servers, const stub_model& model);

// The cached share and the tail. A resolver's cached answer time is
// estimated from its samples as 0.7 × median + 0.3 × p90: half the samples
// lie below the median, four in ten between it and the p90 and one in ten
// above, so this weighs the tail the way it weighs in the mean wait, without
// one stray sample deciding the figure.
double cached_answer_ms(double median_ms, double tail_ms);

// The share of a user's lookups that a resolver answers from its cache.
// Measurements of busy recursive resolvers put it at about four in five
// (Jung, Sit, Balakrishnan and Morris, "DNS Performance and the
// Effectiveness of Caching", IEEE/ACM ToN 2002: 80-87% for address lookups;
// later studies of public resolvers report the same range). The rest are
// misses, which cost what the uncached lookups measure.
inline constexpr double cached_share = 0.8;

// A resolver as the model prices it: a cached lookup, and an uncached one
// when its uncached lookups ran.
struct resolver_costs {
    server_cost cached;
    bool uncached_measured = false;
    server_cost uncached;
};

// The expected lookup time through `servers` in the stub's order: the cached
// case weighed cached_share, the uncached case the rest (left out, and the
// cached case alone taken, when the first server's uncached lookups did not
// run).
double expected_figure(const std::vector<resolver_costs>& servers, const stub_model& model);

// A server in use is kept when the best candidate is not better than it by
// more than this: the larger of a fixed floor and a share of the
// candidate's figure. The figures of one resolver move by a few percent from
// run to run (and by a millisecond or two on a quiet link), so a smaller
// difference is noise, and switching on noise would only churn the setting.
inline constexpr double keep_margin_floor_ms = 3;
inline constexpr double keep_margin_share = 0.10;

inline double keep_margin(double candidate_ms) {
    const double share = keep_margin_share * candidate_ms;
    return share > keep_margin_floor_ms ? share : keep_margin_floor_ms;
}

// Most of the samples were answered: below that a resolver loses more than
// it answers and stays out, however fast its answers.
inline bool answers_most(std::uint32_t answered, std::uint32_t sent) {
    return sent > 0 && answered * 2 > sent;
}

} // namespace workflows
