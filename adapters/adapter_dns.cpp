#include "adapters/adapter_dns.h"

#include "core/server_address.h"
#include "core/tls_name.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace {

// Without a reachable manager nothing could even start, whatever was asked;
// every other fault is the operation's own failure.
result_code code_of(const adapter_outcome& outcome, result_code otherwise) {
    return outcome.fault == adapter_fault::bus_unreachable ? result_code::wmi_init_failed
                                                           : otherwise;
}

// What the manager said at which step: the raw detail of a failure line.
std::string step_detail(const adapter_outcome& outcome) {
    if (outcome.step.empty()) {
        return outcome.detail;
    }
    return outcome.detail.empty() ? outcome.step : outcome.step + ": " + outcome.detail;
}

adapter_failure check_failure_of(check_miss miss) {
    switch (miss) {
    case check_miss::unknown:
        return adapter_failure::check_failed;
    case check_miss::device_gone:
        return adapter_failure::device_gone;
    case check_miss::device_left:
        return adapter_failure::device_left;
    case check_miss::servers_not_live:
        return adapter_failure::servers_not_live;
    case check_miss::server_silent:
        return adapter_failure::server_silent;
    }
    return adapter_failure::check_failed;
}

adapter_failure counters_failure_of(counters_fault fault) {
    return fault == counters_fault::malformed ? adapter_failure::counters_malformed
                                              : adapter_failure::counters_unreadable;
}

// The lines of a failed write or restore: what failed and why, and whether the
// adapter is back where it was.
void log_write_failure(progress_log& log, adapter_event_kind what, std::uint32_t key,
                       const adapter_outcome& outcome) {
    if (outcome.fault == adapter_fault::check_failed) {
        // A restore to automatic servers has no written server to name: the
        // empty server reads as the automatic ones.
        log.report(event_level::warning, adapter_event{adapter_event_kind::check_failed,
                                                       {outcome.checked_server, key},
                                                       check_failure_of(outcome.miss),
                                                       outcome.detail});
    } else {
        log.report(event_level::error,
                   adapter_event{what, {key}, failure_of(outcome), step_detail(outcome)});
    }
    if (outcome.undone) {
        log.report(event_level::info, adapter_event{adapter_event_kind::undone, {key}});
    } else if (!outcome.undo_failure.empty()) {
        log.report(event_level::error, adapter_event{adapter_event_kind::undo_failed,
                                                     {key},
                                                     adapter_failure::undo_refused,
                                                     outcome.undo_failure});
    }
}

void log_checkpoint_refused(progress_log& log, std::uint32_t key, const adapter_outcome& outcome) {
    if (outcome.without_checkpoint) {
        log.report(event_level::warning,
                   adapter_event{adapter_event_kind::without_checkpoint, {key}});
    }
}

// Whether servers with a TLS name may be written: the manager must hand
// them to systemd-resolved, the only back end that speaks TLS, and each
// server must show a certificate the system trusts for that name, since
// systemd-resolved itself does not check it. Logs why not.
bool dns_over_tls_allowed(adapter_config& config, const dns_assignment& servers,
                          const tls_certificate_check& certificate, progress_log& log) {
    if (auto unavailable = dns_over_tls_unavailable(config)) {
        log.report(event_level::error, std::move(*unavailable));
        return false;
    }
    for (const auto* address : {&servers.primary, &servers.secondary}) {
        if (address == &servers.secondary && same_address(servers.secondary, servers.primary)) {
            break;
        }
        tls_refusal why{probe_failure::no_certificate_check};
        if (!certificate || !certificate(*address, servers.tls_name, why)) {
            // The check is the probe's, and so are its reasons.
            log.report(event_level::error, probe_event{probe_event_kind::dot_write_refused,
                                                       {*address, servers.tls_name},
                                                       why.reason,
                                                       why.detail,
                                                       why.code});
            return false;
        }
    }
    return true;
}

// The one line of a listing that failed, whichever step asked.
void log_listing_failure(const adapter_outcome& outcome, progress_log& log) {
    log.report(event_level::error, adapter_event{adapter_event_kind::listing_failed,
                                                 {},
                                                 failure_of(outcome),
                                                 step_detail(outcome)});
}

} // namespace

std::optional<adapter_event> dns_over_tls_unavailable(adapter_config& config) {
    std::string mode;
    const adapter_outcome outcome = config.dns_mode(mode);
    if (!outcome.ok()) {
        return adapter_event{
            adapter_event_kind::dns_mode_unreadable, {}, failure_of(outcome), step_detail(outcome)};
    }
    if (mode != "systemd-resolved") {
        return adapter_event{adapter_event_kind::dns_mode_not_resolved, {mode}};
    }
    return std::nullopt;
}

adapter_failure failure_of(const adapter_outcome& outcome) {
    switch (outcome.fault) {
    case adapter_fault::none:
        return adapter_failure::none;
    case adapter_fault::bus_unreachable:
        return adapter_failure::bus_unreachable;
    case adapter_fault::device_gone:
        return adapter_failure::device_gone;
    case adapter_fault::access_refused:
        return adapter_failure::access_refused;
    case adapter_fault::address_invalid:
        return adapter_failure::address_invalid;
    case adapter_fault::tls_name_invalid:
        return adapter_failure::tls_name_invalid;
    case adapter_fault::not_connected:
        return adapter_failure::not_connected;
    case adapter_fault::no_answer:
        return adapter_failure::no_answer;
    case adapter_fault::check_failed:
        return check_failure_of(outcome.miss);
    case adapter_fault::record_invalid:
        return adapter_failure::record_invalid;
    case adapter_fault::failed:
        return adapter_failure::failed;
    }
    return adapter_failure::failed;
}

void settle_left_changes(adapter_config& config, progress_log& log) {
    std::vector<left_change> left;
    const adapter_outcome outcome = config.settle_left_changes(left);
    for (const auto& change : left) {
        if (change.undone) {
            log.report(event_level::warning,
                       adapter_event{adapter_event_kind::left_change_undone, {change.key}});
        } else {
            log.report(event_level::warning, adapter_event{adapter_event_kind::left_change_kept,
                                                           {change.key},
                                                           adapter_failure::rollback_refused,
                                                           change.why});
        }
    }
    // Without the manager the listing or the write that follows says so.
    if (!outcome.ok() && outcome.fault != adapter_fault::bus_unreachable) {
        log.report(event_level::warning, adapter_event{adapter_event_kind::checkpoints_unreadable,
                                                       {},
                                                       failure_of(outcome),
                                                       step_detail(outcome)});
    }
}

result_code adapter_manager_reachable(adapter_config& config, progress_log& log) {
    std::vector<adapter_info> adapters;
    const adapter_outcome outcome = config.list_adapters(adapters);
    // Any other fault is the listing's own, met and logged where the job
    // lists the adapters; only a manager that is not there ends it now.
    if (outcome.fault != adapter_fault::bus_unreachable) {
        return result_code::success;
    }
    log_listing_failure(outcome, log);
    return result_code::wmi_init_failed;
}

result_code list_switchable_adapters(adapter_config& config, std::vector<adapter_info>& out,
                                     progress_log& log) {
    std::vector<adapter_info> adapters;
    const adapter_outcome outcome = config.list_adapters(adapters);
    if (!outcome.ok()) {
        log_listing_failure(outcome, log);
        return code_of(outcome, result_code::enum_adapters_failed);
    }
    // A ranking without one adapter's counters could name the wrong one the
    // busiest, so one unreadable counter fails the whole list.
    const auto unreadable = std::ranges::find_if(adapters, [](const adapter_info& adapter) {
        return adapter.counters != counters_fault::none;
    });
    if (unreadable != adapters.end()) {
        if (unreadable->counters == counters_fault::no_memory) {
            return result_code::adapter_stats_alloc_failed;
        }
        log.report(event_level::error, adapter_event{adapter_event_kind::counters_unreadable,
                                                     {},
                                                     counters_failure_of(unreadable->counters),
                                                     unreadable->counters_detail});
        return result_code::adapter_stats_failed;
    }
    std::ranges::stable_sort(adapters, std::ranges::greater{}, &adapter_info::received_octets);
    out.insert(out.end(), std::make_move_iterator(adapters.begin()),
               std::make_move_iterator(adapters.end()));
    return result_code::success;
}

result_code set_adapter_dns(adapter_config& config, std::uint32_t key,
                            const dns_assignment& servers, const dns_check& check,
                            progress_log& log, const tls_certificate_check& certificate) {
    if (!servers.ipv6_only() && (servers.primary.empty() || servers.secondary.empty())) {
        log.report(event_level::info, adapter_event{adapter_event_kind::pair_incomplete,
                                                    {servers.primary, servers.secondary}});
        return result_code::dns_ip_invalid;
    }
    // No IPv6 pair is fine (the adapter then has no IPv6 servers); half of
    // one in the wrong place is not.
    if (servers.ipv6_primary.empty() && !servers.ipv6_secondary.empty()) {
        log.report(event_level::info,
                   adapter_event{adapter_event_kind::ipv6_pair_incomplete,
                                 {servers.ipv6_primary, servers.ipv6_secondary}});
        return result_code::dns_ip_invalid;
    }
    if (!servers.tls_name.empty()) {
        // Before the mode or a certificate is asked about: no check could
        // make such a name one the system resolver may be given.
        if (const auto fault = tls_name_fault_of(servers.tls_name); fault != tls_name_fault::none) {
            // The rule it breaks goes into the sentence; the name itself
            // may hold anything, so it stays in the detail.
            log.report(event_level::error, adapter_event{adapter_event_kind::tls_name_refused,
                                                         {key, static_cast<int>(fault)},
                                                         adapter_failure::tls_name_invalid,
                                                         "TLS name check: '" + servers.tls_name +
                                                             "': " + tls_name_fault_detail(fault)});
            return result_code::switch_adapter_dns_failed;
        }
        if (!dns_over_tls_allowed(config, servers, certificate, log)) {
            return result_code::switch_adapter_dns_failed;
        }
    }
    const adapter_outcome outcome = config.write_dns(key, servers, check);
    log_checkpoint_refused(log, key, outcome);
    if (outcome.ok()) {
        return result_code::success;
    }
    log_write_failure(log, adapter_event_kind::write_failed, key, outcome);
    return code_of(outcome, result_code::switch_adapter_dns_failed);
}

result_code restore_adapter_dns(adapter_config& config, std::uint32_t key, const dns_check& check,
                                progress_log& log) {
    bool was_changed = false;
    const adapter_outcome outcome = config.restore_dns(key, check, was_changed);
    log_checkpoint_refused(log, key, outcome);
    if (!outcome.ok()) {
        log_write_failure(log, adapter_event_kind::restore_failed, key, outcome);
        return code_of(outcome, result_code::switch_adapter_dns_failed);
    }
    if (!was_changed) {
        log.report(event_level::info, adapter_event{adapter_event_kind::never_changed, {key}});
    } else if (outcome.kept_silent) {
        // The user's own setting wins even while its servers are out of reach
        // (a VPN or a home resolver seen from elsewhere): say so, keep it.
        log.report(event_level::warning, adapter_event{adapter_event_kind::restored_silent,
                                                       {key, outcome.checked_server}});
    }
    return result_code::success;
}
