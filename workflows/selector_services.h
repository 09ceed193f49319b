#pragma once

#include "adapters/adapter_config.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/stop_signal.h"
#include "dnslist/dns_list.h"
#include "workflows/lookup_model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a resolver's short-spaced samples of the test domain gave, its three
// paced queries included: sent, answered (a NOERROR reply with the record),
// and over the answered ones the median and the tail, the 90th percentile
// (nearest rank).
struct sample_figures {
    std::uint32_t sent = 0;
    std::uint32_t answered = 0;
    double median_ms = 0;
    double tail_ms = 0;
    bool operator==(const sample_figures&) const = default;
};

// One resolver measurement as the workflows ask for it.
struct resolver_probe {
    std::string address;
    // A checked name (settings::domain_name_problem).
    std::string test_domain;
    // When set, the probe ends promptly with result_code::stopped. May be
    // null.
    const stop_signal* stop = nullptr;
    // Asked on the probing thread as the samples come in: true ends the
    // sampling of this resolver early (it is clearly behind the leaders, or
    // lost most of them). Empty: sample as long as the pauses last.
    std::function<bool(const sample_figures&)> enough_samples;
};

// Whether a resolver validates DNSSEC (AD on a signed name, SERVFAIL on a
// broken one), does not (no AD, the broken one answered), or neither is
// known.
enum class dnssec_state { unknown, validating, not_validating };

// What a resolver's probe gave: the mean of the three paced queries, as the
// list has always shown it (when all three were answered), and the samples.
struct cached_figures {
    std::uint32_t average_ms = 0;
    sample_figures samples;
};

// A resolver's uncached lookups as the workflows ask for them: fresh random
// names under `zone`, which no cache can hold.
struct uncached_probe {
    std::string address;
    // A checked name (settings::uncached_zone_problem).
    std::string zone;
    const stop_signal* stop = nullptr;
    // Top-level domains for the names that exist nowhere; empty: none asked.
    std::vector<std::string> nowhere_tlds = {};
    // Not empty: these names, which another resolver was asked, in place of
    // fresh ones under the zone.
    std::vector<std::string> zone_names = {};
};

// What one of the zone's names got back: said not to exist (NXDOMAIN), an
// honest reply without an address (NODATA), an address, or no honest reply.
enum class zone_name_outcome { does_not_exist, no_address, address, lost };

struct zone_name_reply {
    std::string name;
    zone_name_outcome outcome = zone_name_outcome::lost;
    std::string address = {}; // the first given, for outcome address
};

// What the uncached lookups gave.
struct uncached_figures {
    // Mean time of the lookups, a lost one counted as the time-out.
    double mean_ms = 0;
    // Lookups that had no honest reply.
    std::uint32_t lost = 0;
    // Some lookup was answered with an address: the resolver makes up
    // answers for names that do not exist.
    bool redirects = false;
    // Lookups asked (0: not told, mean_ms then stands for the answer time);
    // over those with a reply (honest or redirected), their mean, median
    // and longest time.
    std::uint32_t sent = 0;
    double answered_mean_ms = 0;
    double median_ms = 0;
    double tail_ms = 0;
    // The addresses given for the zone's names (a wildcard shows as the same
    // address from several operators).
    std::vector<std::string> zone_addresses = {};
    // Every zone name asked, in order, with what it got (empty: not told).
    std::vector<zone_name_reply> zone_answers = {};
    // Fresh second-level names under top-level domains without wildcards:
    // asked, without an honest reply, answered with an address (redirection
    // that no zone can excuse), and the mean time of the answered ones.
    std::uint32_t nowhere_sent = 0;
    std::uint32_t nowhere_lost = 0;
    bool nowhere_redirects = false;
    double nowhere_mean_ms = 0;
    // The zone was found to hold a wildcard: its verdict and figures do not
    // count.
    bool zone_dropped = false;
};

// A resolver measured over DNS over TLS, to port 853 with its certificate
// checked against the system's trust store and `tls_name`.
struct dot_probe {
    std::string address;
    std::string tls_name;
    std::string test_domain;
    const stop_signal* stop = nullptr;
};

// What the DoT measurement gave. `verified` false: the server may not be
// offered or written for DoT, and `refusal` says why (a refused certificate
// or name, no TLS, silence); the figures are set only when it is true.
struct dot_figures {
    bool verified = false;
    tls_refusal refusal;
    double handshake_ms = 0;
    double first_query_ms = 0;
    double later_queries_ms = 0;
};

// Everything the selector's workflows need from the outside world, in one
// narrow table so that tests can script every answer and the clock. The
// system implementation (system_services) wires the real layers.
//
// A workflow calls these on its own worker thread, one call at a time, except
// ping_dns and measure_uncached: those are called from several threads at once when resolvers
// are measured side by side.
class selector_services {
public:
    virtual ~selector_services() = default;

    // Downloads the list document into `out` (adds only). Returns success, 8
    // to 12 (8 only when the service could not be reached), setting_invalid,
    // dns_list_certificate_refused or stopped; writes its own progress lines.
    virtual result_code request_dns_list(dns_list& out, progress_log& log) = 0;
    // The list service's address when reaching it takes no name lookup (an
    // IP literal fetched directly): then no DNS setting can help reach it.
    // Empty when it is named by a host name.
    virtual std::string list_service_address_without_dns() = 0;
    // Probes one resolver: the three paced queries, their pauses filled with
    // samples. Success with the average time in milliseconds and the
    // samples; ping_dns_failed when a paced query was not answered in time
    // or answered wrongly, or the resolver cannot be reached from here (the
    // samples are filled all the same); stopped
    // when the probe's stop ended it; local_resource_failed when this
    // machine ran out of descriptors, memory or buffers. Thread-safe;
    // each call keeps its own sockets.
    virtual result_code ping_dns(const resolver_probe& probe, cached_figures& out) = 0;
    // Times the resolver's uncached lookups and checks it for redirection.
    // Success with `out` filled, whatever the replies were; ping_dns_failed
    // when nothing could be sent to the address; stopped; local_resource_failed
    // as for ping_dns. Thread-safe like ping_dns, and called the same way.
    virtual result_code measure_uncached(const uncached_probe& probe, uncached_figures& out) = 0;
    // Measures the resolver over DNS over TLS. Success with `out` filled,
    // whatever the server did or the TLS name was; stopped;
    // local_resource_failed as for ping_dns; setting_invalid when the trust
    // store cannot be read. Thread-safe like ping_dns, and called the same
    // way. Only a stop and a local fault touch the resolver's plain figures.
    virtual result_code measure_dot(const dot_probe& probe, dot_figures& out) = 0;
    // Why DNS over TLS is not offered on this machine (NetworkManager does
    // not hand DNS to systemd-resolved), as the adapter layer's event; none
    // when it is.
    virtual std::optional<adapter_event> dns_over_tls_unavailable() = 0;
    // This machine has an IPv6 default route: IPv6 resolvers can be reached
    // and are measured.
    virtual bool ipv6_reachable() = 0;
    // Puts back what runs that ended mid-write left unchecked on the adapters
    // (the manager would have done so by itself a little later), and logs it.
    // Every job calls it before it reads or writes the adapters.
    virtual void settle_unfinished_writes(progress_log& log) = 0;
    // Asks the resolver once over TCP for the test domain: true when it
    // answered with the record, false when it did not (refused, reset,
    // silent, a wrong reply); nothing when it was not asked (a stop, this
    // machine's own fault, or services that do not ask). Thread-safe like
    // ping_dns, and called the same way.
    virtual std::optional<bool> tcp_answers(const resolver_probe&) { return std::nullopt; }
    // Asks the resolver, with DO, for `signed_name` and `broken_name`.
    // Unknown when not asked (a stop, this machine's fault, services that
    // do not ask). Thread-safe like ping_dns, and called the same way.
    virtual dnssec_state dnssec_of(const std::string& /*address*/,
                                   const std::string& /*signed_name*/,
                                   const std::string& /*broken_name*/,
                                   const stop_signal* /*stop*/) {
        return dnssec_state::unknown;
    }
    // The stub resolver applications on this machine go through, and what a
    // lost query costs it (lookup_model.h). Glibc's defaults unless told.
    virtual workflows::stub_model stub_resolver() { return {}; }
    // Whether the manager of the adapters answers at all, asked before a job
    // spends a whole probe run on a write that cannot happen: success, or 4
    // with the listing's line. Services without such a manager answer
    // success.
    virtual result_code adapter_manager_reachable(progress_log& /*log*/) {
        return result_code::success;
    }
    // The switchable adapters with their counters, busiest first, as the
    // adapter layer lists them (list_switchable_adapters): success, 4, 5, 13
    // or 14 with its lines; `out` untouched on failure.
    virtual result_code list_switchable_adapters(std::vector<adapter_info>& out,
                                                 progress_log& log) = 0;
    // Writes the servers (an IPv4 pair, the IPv6 pair when there is one) to
    // the adapter with this key, keeps them only when the device shows them
    // and the new first server answers, and logs what failed. Success, 4, 6
    // or 7.
    virtual result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                        progress_log& log) = 0;
    // Puts back the adapter's own DNS setting from before the first write
    // (success, with a line, when there is none). Success, 4 or 7.
    virtual result_code restore_adapter_dns(adapter_key key, progress_log& log) = 0;
    // Blocks the calling thread; a stop of the running job ends the pause
    // early (the workflow then sees the stop).
    virtual void sleep_ms(std::uint32_t milliseconds) = 0;
    // Milliseconds, 32 bits, wrapping; only differences are meaningful.
    virtual std::uint32_t tick_count() = 0;
};
