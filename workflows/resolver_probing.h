#pragma once

#include "core/progress_log.h"
#include "core/settings.h"
#include "dnslist/dns_list.h"
#include "workflows/dot_trust.h"
#include "workflows/job_control.h"
#include "workflows/lookup_model.h"
#include "workflows/selector_services.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace workflows {

// How the workflows measure the list, fixed by the front end before an
// operation starts.
struct probing_options {
    // Resolvers measured at once, 1 to 64; 1 measures one after another.
    unsigned parallel = 1;
    // A name already checked (settings::domain_name_problem).
    std::string test_domain = settings::built_in_test_domain;
    // The zone of the uncached lookups (settings::uncached_zone_problem
    // checked); empty leaves them out.
    std::string uncached_zone = settings::built_in_uncached_zone;
    // The public pair the one-click job falls back to, as the settings give
    // it (the job checks it before anything else).
    std::string default_dns = settings::built_in_default_dns;
    std::string default_backup_dns = settings::built_in_default_backup_dns;
    // Why the authorities for DNS-over-TLS certificates cannot be read
    // (no reason when they can): a job that would measure over TLS refuses
    // to start with it.
    dot_trust_fault dot_trust_problem;
    // Where names that exist nowhere are asked (settings::nowhere_tlds);
    // empty leaves them out.
    std::vector<std::string> nowhere_tlds;
    // A name in a signed zone and one whose signature is broken
    // (settings::dnssec_signed_name, dnssec_broken_name); either empty
    // leaves the DNSSEC check out.
    std::string dnssec_signed;
    std::string dnssec_broken;
    // The front end's stop (a signal, the window closing) ends every running
    // probe promptly and starts no more. May be null.
    job_control* job = nullptr;
    // How this front end undoes a switch of adapter `key` (its restore), in
    // the front end's own words, for the line that says an adapter was left
    // on the public pair; none names the window's button.
    std::function<std::string(std::uint32_t key)> restore_hint{};
    // Sampling is sequential: a resolver whose samples show it clearly
    // behind the leaders measured so far, or losing most of them, stops
    // sampling after this many answers.
    std::uint32_t samples_before_verdict = 10;
};

// More resolvers than this are not measured: at one at a time each costs
// over a second, and the DNS benchmarks people use stop at a few hundred.
// A longer list is cut after its first entries in the document's order,
// with a line saying so.
inline constexpr std::size_t max_measured_resolvers = 500;

// The two operations that probe the list word the same events differently;
// each keeps its own lines.
enum class probe_wording {
    // "正在测速 [..]...", a silent resolver as a warning.
    optimise,
    // "正在ping [..]...", a silent resolver as an error.
    refresh,
};

// The view position of a server in use that the list does not carry.
inline constexpr std::size_t not_in_list = static_cast<std::size_t>(-1);

// One resolver entry of the list, or a server in use, and what its probe
// gave.
struct measurement {
    std::string address;
    std::string uptime;
    // Position of its view in the list's order, or not_in_list.
    std::size_t view = 0;
    std::string view_name;
    // One of the servers the adapter uses now.
    bool current = false;
    // An IPv6 resolver (it goes into the adapter's IPv6 servers).
    bool ipv6 = false;
    // The name of its DNS-over-TLS certificate, when the list gives one.
    std::string tls_name;
    // Every paced query for the test domain was answered; time_ms is their
    // mean.
    bool answered = false;
    std::uint32_t time_ms = 0;
    // The samples, the paced queries among them. A resolver that answered
    // most of them is measured on (uncached, DoT) and ranked.
    sample_figures samples;
    bool sampled() const {
        return samples.sent == 0 ? answered : answers_most(samples.answered, samples.sent);
    }
    // The uncached lookups ran (only after a probe that answered most).
    bool uncached_measured = false;
    uncached_figures uncached;
    // Asked once over TCP (after a probe that answered most): whether it
    // answered; nothing when not asked.
    std::optional<bool> tcp;
    dnssec_state dnssec = dnssec_state::unknown;
    // The DoT measurement ran (only after an answered cached probe, for a
    // resolver with a TLS name, where DoT is offered).
    bool dot_measured = false;
    dot_figures dot;
};

struct measurements {
    // In list order (the document's), then the servers in use that the list
    // does not carry. After a stop or a local fault, only the resolvers whose
    // probe had started.
    std::vector<measurement> resolvers;
    bool stopped = false;
    // The stub the figures were priced for.
    stub_model stub;
    // This machine could not measure (no socket, descriptor or thread): the
    // silent resolvers may be nothing of the sort, so nothing may be ranked.
    bool local_fault = false;
};

// Pause between one resolver's queries. With several resolvers measured at
// once, their starts are this far apart divided by their number, so that the
// queries of different resolvers are spread over the pause instead of
// leaving in bursts.
inline constexpr std::uint32_t probe_pace_ms = 1000;

// Probes every resolver entry of `list`, and then every server of `in_use`
// that the list does not carry: up to `options.parallel` at once,
// each on a thread of its own calling services.ping_dns and, once that
// answered, services.measure_uncached, while the calling thread starts them,
// writes the lines and reports the progress (options.job). The log reads as for one at a
// time whatever the completion order: for every resolver in list order, its
// starting line and then its result line. sleep_ms and tick_count are called
// on the calling thread only.
measurements measure_resolvers(selector_services& services, progress_log& log, const dns_list& list,
                               const probing_options& options, probe_wording wording,
                               const std::vector<std::string>& in_use = {});

// How many resolvers measure_resolvers will measure: the list's entries an
// adapter could take (up to the limit), and the servers in use it lacks.
std::size_t resolvers_to_measure(const dns_list& list, const std::vector<std::string>& in_use,
                                 bool ipv6_reachable);

// The servers the busiest adapter uses now, as its live state shows them, to
// be raced beside the list: empty when there is no adapter or none has
// servers. The listing's own lines are left out (the job reads the adapters
// again, with its lines, before it writes); a failure gives one warning.
std::vector<std::string> servers_in_use(selector_services& services, progress_log& log);

} // namespace workflows
