#include "core/server_address.h"
#include "workflows/job_lines.h"
#include "workflows/ranking.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace workflows {
namespace {

constexpr const char* automatic_dns_text = "自动获取";

// The second server for a manual switch: the adapter's current first server
// moves down, unless it is the chosen one, in which case its current second
// server stays; with nothing else known the chosen one fills both places.
std::string choose_secondary(const std::vector<adapter_info>& adapters, adapter_key key,
                             const std::string& dns) {
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [key](const adapter_info& a) { return a.key() == key; });
    if (found == adapters.end() || found->dns_1.empty()) {
        return dns;
    }
    if (!same_address(found->dns_1, dns)) {
        return found->dns_1;
    }
    if (!found->dns_2.empty() && !same_address(found->dns_2, dns)) {
        return found->dns_2;
    }
    return dns;
}

// The servers that may say what the zone's names are, the resolver judged
// left out: the adapter's own servers in use, then `given`, each once (IPv6
// ones only where this machine reaches IPv6).
std::vector<std::string> reference_servers(selector_services& services, adapter_key key,
                                           const std::string& judged,
                                           const std::vector<std::string>& given) {
    const bool ipv6 = services.ipv6_reachable();
    std::vector<std::string> servers;
    const auto add = [&](const std::string& address) {
        if (address.empty() || same_address(address, judged) ||
            (!ipv6 && address.find(':') != std::string::npos)) {
            return;
        }
        for (const auto& known : servers) {
            if (same_address(known, address)) {
                return;
            }
        }
        servers.push_back(address);
    };
    std::vector<adapter_info> adapters;
    // The switch lists the adapters again before it writes, with its lines.
    discarding_log quiet;
    if (services.list_switchable_adapters(adapters, quiet) == result_code::success) {
        for (const auto& adapter : adapters) {
            if (adapter.key() == key) {
                for (const auto* server :
                     {&adapter.dns_1, &adapter.dns_2, &adapter.dns6_1, &adapter.dns6_2}) {
                    add(*server);
                }
            }
        }
    }
    for (const auto& address : given) {
        add(address);
    }
    return servers;
}

// What a reference server said of the names the judged resolver gave
// addresses for.
struct reference_reading {
    enum class kind {
        contradicts, // it says one of them does not exist: the resolver lies
        agrees,      // it answered and contradicted none: the zone's own records
        silent,      // no reference answered any of them
        stopped,
    } verdict = kind::silent;
    std::string reference;
    std::string name;
    std::string address;
};

// A wildcard gives every resolver an address for every fresh name; a
// resolver that lies in the zone alone gives one where an honest resolver
// hears NXDOMAIN from the zone's own servers. Asks the references in turn
// the very names `judged` answered, until one answers any of them.
reference_reading read_references(selector_services& services,
                                  const std::vector<std::string>& references,
                                  const uncached_figures& judged, const std::string& zone,
                                  const stop_signal* stop) {
    std::vector<std::string> names;
    for (const auto& answer : judged.zone_answers) {
        if (answer.outcome == zone_name_outcome::address) {
            names.push_back(answer.name);
        }
    }
    for (const auto& reference : references) {
        uncached_figures figures;
        const auto code = services.measure_uncached({reference, zone, stop, {}, names}, figures);
        if (code == result_code::stopped) {
            return {reference_reading::kind::stopped, reference, {}, {}};
        }
        if (code != result_code::success) {
            continue;
        }
        bool answered = false;
        for (const auto& answer : figures.zone_answers) {
            if (answer.outcome == zone_name_outcome::lost) {
                continue;
            }
            answered = true;
            if (answer.outcome != zone_name_outcome::does_not_exist) {
                continue;
            }
            for (const auto& own : judged.zone_answers) {
                if (own.name == answer.name && own.outcome == zone_name_outcome::address) {
                    return {reference_reading::kind::contradicts, reference, own.name, own.address};
                }
            }
        }
        if (answered) {
            return {reference_reading::kind::agrees, reference, {}, {}};
        }
    }
    return {};
}

// Asks the references what `dns` answered with addresses for; nothing when
// the wildcard reading stands (they agree, or none answered: then with a
// line), else how the switch ends: stopped, or resolver_redirects with the
// lines that say which reference contradicted it.
std::optional<result_code> refuse_by_references(selector_services& services, progress_log& log,
                                                adapter_key key, const std::string& dns,
                                                const uncached_figures& figures,
                                                const switch_options& options,
                                                const stop_signal* stop) {
    if (figures.zone_answers.empty()) {
        return std::nullopt; // figures that do not say which names were asked
    }
    const auto reading =
        read_references(services, reference_servers(services, key, dns, options.reference_servers),
                        figures, options.uncached_zone, stop);
    switch (reading.verdict) {
    case reference_reading::kind::stopped:
        return result_code::stopped;
    case reference_reading::kind::contradicts:
        job_info(log, job_event_kind::reference_contradicts,
                 {reading.reference, reading.name, dns, reading.address});
        job_error(log, job_event_kind::switch_refused_redirecting, {dns});
        return result_code::resolver_redirects;
    case reference_reading::kind::agrees:
        break;
    case reference_reading::kind::silent:
        job_warning(log, job_event_kind::references_silent, {options.uncached_zone});
        break;
    }
    return std::nullopt;
}

} // namespace

result_code freshen_adapter(selector_services& services, progress_log& log,
                            freshen_adapter_info_result_data& result) {
    const auto start = services.tick_count();
    services.settle_unfinished_writes(log);
    std::vector<adapter_info> adapters;
    if (const auto code = services.list_switchable_adapters(adapters, log);
        code != result_code::success) {
        return code;
    }
    for (const auto& adapter : adapters) {
        adapter_row row{adapter.key(), adapter.description, adapter.dns_1, adapter.dns_2};
        if (adapter.dhcp_enabled) {
            row.dns_1_text = automatic_dns_text;
            row.dns_2_text = automatic_dns_text;
            row.dns_automatic = true;
        }
        result.rows.push_back(std::move(row));
    }
    result.elapsed = elapsed_text(start, services.tick_count());
    return result_code::success;
}

result_code switch_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                               const std::string& dns, job_control* job,
                               const switch_options& options) {
    if (!options.tls_name.empty()) {
        if (const auto code = refuse_unreadable_dot_trust(options.dot_trust_problem, log);
            code != result_code::success) {
            return code;
        }
    }
    services.settle_unfinished_writes(log);
    if (!options.force && !options.uncached_zone.empty()) {
        // A resolver that could not be asked is not known to lie: the write's
        // own check judges whether it answers at all.
        uncached_figures figures;
        const stop_signal* stop = job != nullptr ? &job->stop_signal_of_jobs() : nullptr;
        const auto code = services.measure_uncached(
            {dns, options.uncached_zone, stop, options.nowhere_tlds}, figures);
        if (code == result_code::stopped) {
            return code;
        }
        // The zone's own verdict stands only where it shows no wildcard,
        // judged as the one-click job judges it, and where that reading
        // takes the resolver's addresses for a wildcard, once a second
        // resolver has been asked the same names: alone, one resolver cannot
        // tell a wildcard from a lie told in the zone alone.
        bool zone_counts = true;
        if (code == result_code::success && figures.redirects && !figures.nowhere_redirects) {
            measurement resolver;
            resolver.address = dns;
            resolver.uncached_measured = true;
            resolver.uncached = figures;
            measurements one;
            one.resolvers.push_back(std::move(resolver));
            auto trial = one;
            discarding_log quiet;
            if (zone_answers_for_itself(trial, options.uncached_zone, quiet)) {
                if (const auto refused =
                        refuse_by_references(services, log, key, dns, figures, options, stop)) {
                    return *refused;
                }
                zone_counts = !zone_answers_for_itself(one, options.uncached_zone, log);
            }
        }
        if (code == result_code::success &&
            (figures.nowhere_redirects || (zone_counts && figures.redirects))) {
            job_error(log, job_event_kind::switch_refused_redirecting, {dns});
            return result_code::resolver_redirects;
        }
    }
    if (!options.tls_name.empty()) {
        // Another server would be asked over TLS with a name it has no
        // certificate for.
        return write_unless_stopped(job, [&] {
            return services.set_adapter_dns(key, {dns, dns, "", "", options.tls_name}, log);
        });
    }
    std::string secondary = dns;
    std::vector<adapter_info> adapters;
    // A failed listing has logged its own lines; the switch goes on with the
    // chosen resolver in both places.
    if (services.list_switchable_adapters(adapters, log) == result_code::success) {
        secondary = choose_secondary(adapters, key, dns);
    }
    return write_unless_stopped(job, [&] {
        return services.set_adapter_dns(key, {dns, secondary}, log);
    });
}

result_code refuse_unreadable_dot_trust(const dot_trust_fault& problem, progress_log& log) {
    if (problem.reason == job_failure::none) {
        return result_code::success;
    }
    log.report(event_level::error, job_event{job_event_kind::dot_trust_unreadable,
                                             {problem.file},
                                             problem.reason,
                                             problem.detail});
    return result_code::setting_invalid;
}

result_code restore_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                                job_control* job) {
    // The kept record is read from the profile as it stays.
    services.settle_unfinished_writes(log);
    return write_unless_stopped(job, [&] { return services.restore_adapter_dns(key, log); });
}

} // namespace workflows
