#include "core/server_address.h"
#include "workflows/ranking.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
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
        // judged as the one-click job judges it.
        bool zone_counts = true;
        if (code == result_code::success && figures.redirects && !figures.nowhere_redirects) {
            measurement resolver;
            resolver.address = dns;
            resolver.uncached_measured = true;
            resolver.uncached = figures;
            measurements one;
            one.resolvers.push_back(std::move(resolver));
            zone_counts = !zone_answers_for_itself(one, options.uncached_zone, log);
        }
        if (code == result_code::success &&
            (figures.nowhere_redirects || (zone_counts && figures.redirects))) {
            log.log_error("DNS[%s]把不存在的域名解析为地址（劫持），未切换", dns.c_str());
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

result_code refuse_unreadable_dot_trust(const std::string& problem, progress_log& log) {
    if (problem.empty()) {
        return result_code::success;
    }
    log.log_error("DoT服务器CA文件无效-->[%s]", problem.c_str());
    return result_code::setting_invalid;
}

result_code restore_adapter_dns(selector_services& services, progress_log& log, adapter_key key,
                                job_control* job) {
    // The kept record is read from the profile as it stays.
    services.settle_unfinished_writes(log);
    return write_unless_stopped(job, [&] { return services.restore_adapter_dns(key, log); });
}

} // namespace workflows
