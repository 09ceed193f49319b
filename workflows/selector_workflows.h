#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_results.h"
#include "workflows/selector_services.h"

#include <cstdint>
#include <string>

// The selector's four operations, written once against the services table
// so that the window, the CLI and the tests all run the same code. Each runs
// on the caller's thread and writes its steps to `log`.
namespace workflows {

// The time a failed probe is sorted by: after every real measurement.
inline constexpr std::uint32_t timeout_marker = 9999999;

// Downloads the list (falling back to the public pair after three failures to
// reach the service), probes every resolver and the busiest adapter's
// servers in use, and writes the best ranked honest pair to the busiest
// adapter, the backup from another view where one answered; when a server in
// use is as good as the best within the keep margin, writes nothing and
// succeeds. On success `result.elapsed` gets the duration. A stop
// requested through probing.job before a write has begun ends the job with
// stopped and nothing written; a write that has begun runs to its end (a
// stop during the public pair's write ends the job after it, still with
// stopped, and job_control::has_written says so). A
// probe that could not run for a local reason ends it with
// local_resource_failed, before anything is ranked. A public pair that is
// not two unicast IPv4 addresses, or unreadable DoT authorities, end it at
// once with setting_invalid.
result_code auto_done(selector_services& services, progress_log& log,
                      const probing_options& probing, auto_done_result_data& result);

// Downloads and probes the list; rows fastest first, failed probes last.
// After a stop request (result stopped) or a local fault (result
// local_resource_failed) the rows hold the resolvers whose probe had started.
result_code freshen_dns(selector_services& services, progress_log& log,
                        const probing_options& probing, freshen_dns_info_result_data& result);

// One row per switchable adapter, busiest first.
result_code freshen_adapter(selector_services& services, progress_log& log,
                            freshen_adapter_info_result_data& result);

// How a manual switch treats a resolver that may redirect.
struct switch_options {
    // The zone of the redirection check (checked); empty skips the check.
    std::string uncached_zone;
    // The user has seen that the resolver redirects and wants it anyway.
    bool force = false;
    // Not empty: write `dns` for DNS over TLS with this server name.
    std::string tls_name = {};
    // As in probing_options: a switch over TLS refuses to start with it.
    dot_trust_fault dot_trust_problem = {};
    // As in probing_options: fresh second-level names under these are asked
    // too, so that a wildcard in the zone cannot pass for redirection nor a
    // resolver that spares the zone's names for an honest one.
    std::vector<std::string> nowhere_tlds = {};
    // Asked the same zone names when every one the resolver was asked came
    // back with an address while names that exist nowhere did not (a
    // wildcard, or a lie told in the zone alone), after the adapter's own
    // servers: the public pair of the settings.
    std::vector<std::string> reference_servers = {};
};

// Writes `dns` first, with a second server chosen from the adapter's current
// ones. Unless forced, the resolver is first asked for names that do not
// exist; one that answers them with an address is refused with
// resolver_redirects and nothing written. Where the zone's names alone got
// addresses, the first reference server that answers (the adapter's servers
// in use, then options.reference_servers) is asked the same names: one it
// says does not exist makes the resolver a redirecting one; with no
// reference answering, the zone is taken to hold a wildcard, with a line. With a TLS server name,
// `dns` is written alone, over TLS. A stop requested through `job` before the write begins ends it
// with stopped and nothing written.
result_code switch_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                               const std::string& dns, job_control* job = nullptr,
                               const switch_options& options = {});

// Puts back the DNS setting the adapter had before it was first switched;
// `job` as for switch_adapter_dns.
result_code restore_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                                job_control* job = nullptr);

// setting_invalid, with the line that names the file and the reason, when
// the authorities for DNS-over-TLS certificates cannot be read (`problem`
// has a reason); success otherwise. Every job that may measure or write a
// server over TLS asks this before it sends anything, so that an unreadable
// file is never mistaken for servers that all failed their check.
result_code refuse_unreadable_dot_trust(const dot_trust_fault& problem, progress_log& log);

// Duration text of two tick readings: unsigned difference modulo 2^32, "ms".
std::string elapsed_text(std::uint32_t start, std::uint32_t end);

} // namespace workflows
