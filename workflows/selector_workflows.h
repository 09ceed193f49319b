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
// reach the service), probes every resolver, and writes the fastest pair to
// the busiest adapter. On success `elapsed` gets the duration. A stop
// requested through probing.job before a write has begun ends the job with
// stopped and nothing written; a write that has begun runs to its end (a
// stop during the public pair's write ends the job after it, still with
// stopped, and job_control::has_written says so). A
// probe that could not run for a local reason ends it with
// local_resource_failed, before anything is ranked. A public pair that is
// not two unicast IPv4 addresses ends it at once with setting_invalid.
result_code auto_done(selector_services& services, progress_log& log,
                      const probing_options& probing, std::string& elapsed);

// Downloads and probes the list; rows fastest first, failed probes last.
// After a stop request (result stopped) or a local fault (result
// local_resource_failed) the rows hold the resolvers whose probe had started.
result_code freshen_dns(selector_services& services, progress_log& log,
                        const probing_options& probing, freshen_dns_info_result_data& result);

// One row per switchable adapter, busiest first.
result_code freshen_adapter(selector_services& services, progress_log& log,
                            freshen_adapter_info_result_data& result);

// Writes `dns` first, with a second server chosen from the adapter's current
// ones; with a TLS server name, `dns` alone, over TLS. A stop requested
// through `job` before the write begins ends it with stopped and nothing
// written.
result_code switch_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                               const std::string& dns, job_control* job = nullptr,
                               const std::string& tls_name = {});

// Puts back the DNS setting the adapter had before it was first switched;
// `job` as for switch_adapter_dns.
result_code restore_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                                job_control* job = nullptr);

// Duration text of two tick readings: unsigned difference modulo 2^32, "ms".
std::string elapsed_text(std::uint32_t start, std::uint32_t end);

} // namespace workflows
