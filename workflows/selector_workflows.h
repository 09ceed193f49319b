#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/ui_notifyer.h"
#include "workflows/resolver_probing.h"
#include "workflows/selector_services.h"

#include <cstdint>
#include <string>

// The selector's four operations, written once against the services table
// so that the window, the CLI and the tests all run the same code. Each runs
// on the caller's thread and writes its steps to `log`.
namespace workflows {

// The time a failed probe is sorted by: after every real measurement.
inline constexpr std::uint32_t timeout_marker = 9999999;

// Downloads the list (falling back to the public pair after three network
// failures), probes every resolver, and writes the fastest pair to the
// busiest adapter. On success `elapsed` gets the duration. A stop request
// during the probes ends the job before anything is chosen or written, with
// no_switchable_dns.
result_code auto_done(selector_services& services, progress_log& log,
                      const probing_options& probing, std::string& elapsed);

// Downloads and probes the list; rows fastest first, failed probes last.
// After a stop request the rows hold the resolvers whose probe had started.
result_code freshen_dns(selector_services& services, progress_log& log,
                        const probing_options& probing, freshen_dns_info_result_data& result);

// One row per switchable adapter, busiest first.
result_code freshen_adapter(selector_services& services, progress_log& log,
                            freshen_adapter_info_result_data& result);

// Writes `dns` first, with a second server chosen from the adapter's current
// ones.
result_code switch_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                               const std::string& dns);

// Puts back the DNS setting the adapter had before it was first switched.
result_code restore_adapter_dns(selector_services& services, progress_log& log, adapter_key key);

// Duration text of two tick readings: unsigned difference modulo 2^32, "ms".
std::string elapsed_text(std::uint32_t start, std::uint32_t end);

} // namespace workflows
