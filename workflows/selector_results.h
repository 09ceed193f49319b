#pragma once

#include "adapters/adapter_info.h"
#include "dnslist/dns_list.h"
#include "workflows/selector_services.h"

#include <cstdint>
#include <string>
#include <vector>

// One resolver as the refresh and the one-click job measured it: an entry of
// the list, or one of the busiest adapter's servers in use, or both.
struct dns_info {
    std::string vip;
    std::string uptime;
    // The cached figure as the list has always shown it: "12ms", or "超时"
    // when a query for the test domain went unanswered.
    std::string ping_text;
    // The list view (operator) it came from; empty for a server in use that
    // the list does not carry.
    std::string view;
    // Every query for the test domain was answered; cached_ms is their mean.
    bool answered = false;
    std::uint32_t cached_ms = 0;
    // The short-spaced samples of the test domain, the three paced queries
    // among them: sent, answered, and the median and tail (p90) of the
    // answered ones. A resolver that answered most of them is measured on
    // and ranked even when a paced query went unanswered.
    std::uint32_t samples_sent = 0;
    std::uint32_t samples_answered = 0;
    double median_ms = 0;
    double tail_ms = 0;
    // The uncached lookups ran (they run only after the cached queries were
    // answered). uncached_ms is their mean, a lost one counted as the
    // time-out; uncached_lost of them had no honest reply.
    bool uncached_measured = false;
    double uncached_ms = 0;
    std::uint32_t uncached_lost = 0;
    // The lookups asked, and over those with a reply their mean, median and
    // longest time.
    std::uint32_t uncached_sent = 0;
    double uncached_answered_ms = 0;
    double uncached_median_ms = 0;
    double uncached_tail_ms = 0;
    // Fresh second-level names under top-level domains without wildcards:
    // asked and left without an honest reply. All of them lost: not a
    // resolver for this job (it does not recurse for names outside its
    // zone), never chosen.
    std::uint32_t nowhere_sent = 0;
    std::uint32_t nowhere_lost = 0;
    double nowhere_answered_ms = 0;
    // The uncached zone held a wildcard in this run: its names were judged
    // and timed no further, the names that exist nowhere stood in.
    bool zone_wildcard = false;
    // Asked once over TCP for the test domain; tcp_answered: it answered.
    // One that does not is never chosen while one that does is within the
    // keep margin of it.
    bool tcp_measured = false;
    bool tcp_answered = false;
    // Validating DNSSEC: between candidates within the keep margin of each
    // other, a validating one is chosen.
    dnssec_state dnssec = dnssec_state::unknown;
    // It answered a name that does not exist with an address: never chosen.
    bool redirects = false;
    // The expected lookup time it is ranked by (ranking_figure), when it
    // answered most samples, does not redirect and is a resolver (it did not
    // lose every uncached lookup).
    bool ranked = false;
    double ranking_ms = 0;
    // Measured over DNS over TLS; when dot_verified, its certificate and name
    // passed and the figures are set, else dot_refusal says why it is not
    // offered.
    bool dot_measured = false;
    bool dot_verified = false;
    tls_refusal dot_refusal;
    double dot_handshake_ms = 0;
    double dot_first_query_ms = 0;
    double dot_later_queries_ms = 0;
    // One of the servers the busiest adapter uses now.
    bool current = false;
    // An IPv6 resolver: it goes into the adapter's IPv6 servers.
    bool ipv6 = false;
    // The name its DNS-over-TLS certificate is issued to, when the list gives
    // one.
    std::string tls_name;
    // What the one-click job made of it.
    enum class pick { none, primary, backup } chosen = pick::none;
    bool operator==(const dns_info&) const = default;
};

// What the resolver refresh hands back: the duration of the whole refresh
// ("812ms") and one row per probed resolver, best ranked first, then those
// that redirect, then those that went unanswered.
struct freshen_dns_info_result_data {
    std::string elapsed;
    std::vector<dns_info> rows;
};

// What the one-click job hands back: on success its duration ("2341ms");
// the resolvers it measured in ranking order, with the chosen pair marked;
// the description of the adapter it wrote to, once it got that far.
struct auto_done_result_data {
    std::string elapsed;
    std::vector<dns_info> rows;
    std::string adapter;
};

// One line of the adapter list. The DNS texts read "自动获取" for an adapter
// whose servers come automatically, and dns_automatic says so for a front end
// that words it in another language.
struct adapter_row {
    adapter_key key = 0;
    std::string description;
    std::string dns_1_text;
    std::string dns_2_text;
    bool dns_automatic = false;
    bool operator==(const adapter_row&) const = default;
};

// What the adapter refresh hands back: its duration and one row per
// switchable adapter, busiest first.
struct freshen_adapter_info_result_data {
    std::string elapsed;
    std::vector<adapter_row> rows;
};
