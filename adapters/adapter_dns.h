#pragma once

#include "adapters/adapter_config.h"
#include "adapters/adapter_info.h"
#include "core/progress_log.h"
#include "core/result_code.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The adapter operations the workflows call: each runs one call of the
// configuration service on the calling thread and turns its outcome into a
// result code and the log lines that say what happened.

// Puts back the changes that ended runs left unchecked (adapter_config::
// settle_left_changes), with a line for each adapter, so that a job reads and
// writes the adapters as they stay. A change the manager will not put back
// now, or checkpoints that cannot be read, get a warning: the job goes on.
void settle_left_changes(adapter_config& config, progress_log& log);

// Success unless the manager cannot be reached at all (wmi_init_failed, with
// the listing's line): a job asks before it spends a probe run.
result_code adapter_manager_reachable(adapter_config& config, progress_log& log);

// Reads the adapters the workflows may switch afresh, with their counters,
// and appends them busiest first (most octets received; equal counts keep the
// manager's order). Returns success (possibly with none), wmi_init_failed
// (the manager cannot be reached), enum_adapters_failed, or, for the first
// adapter whose counters could not be read, adapter_stats_alloc_failed or
// adapter_stats_failed; on failure `out` is unchanged.
result_code list_switchable_adapters(adapter_config& config, std::vector<adapter_info>& out,
                                     progress_log& log);

// Writes the assignment as the DNS servers of the adapter with this key,
// checked by `check`. Servers with a TLS name are written only where the
// manager's DNS mode is systemd-resolved and after each passed `certificate`
// (none given: refused). Returns success, wmi_init_failed, dns_ip_invalid (an
// empty IPv4 address, or an IPv6 secondary without a primary) or
// switch_adapter_dns_failed (refused, invalid, not offered, or undone after a
// failed check).
result_code set_adapter_dns(adapter_config& config, std::uint32_t key,
                            const dns_assignment& servers, const dns_check& check,
                            progress_log& log, const tls_certificate_check& certificate = {});

// Why DNS over TLS is not offered on this system, as the event that says so
// (the caller picks its level), or nothing when it is offered (the manager
// hands DNS on to systemd-resolved).
std::optional<adapter_event> dns_over_tls_unavailable(adapter_config& config);

// The reason an outcome's fault gives a failure line (none for none).
adapter_failure failure_of(const adapter_outcome& outcome);

// Puts back the adapter's own DNS setting from before Vantoro first changed
// it. An adapter never changed is left alone: success, with a line saying so.
// A setting whose servers do not answer now is put back all the same:
// success, with a warning that names the server. Returns success,
// wmi_init_failed or switch_adapter_dns_failed (unknown key, refused, or
// undone because the device did not come up with it).
result_code restore_adapter_dns(adapter_config& config, std::uint32_t key, const dns_check& check,
                                progress_log& log);
