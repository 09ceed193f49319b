#include "core/server_address.h"
#include "core/settings.h"
#include "workflows/job_lines.h"
#include "workflows/ranking.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace workflows {
namespace {

constexpr int download_attempts = 3;
constexpr std::uint32_t retry_pause_ms = 1000;

// Reads the adapters afresh; only the busiest one is ever switched.
result_code busiest_adapter(selector_services& services, progress_log& log, adapter_info& adapter) {
    std::vector<adapter_info> adapters;
    if (const auto code = services.list_switchable_adapters(adapters, log);
        code != result_code::success) {
        return code;
    }
    if (adapters.empty()) {
        return result_code::no_switchable_adapter;
    }
    adapter = std::move(adapters.front());
    return result_code::success;
}

bool stop_requested(const probing_options& probing) {
    return probing.job != nullptr && probing.job->stop_requested();
}

void report(const probing_options& probing, job_step step) {
    if (probing.job != nullptr) {
        probing.job->report(step);
    }
}

// The adapter the fallback left on the public pair, for the job's last line.
struct public_pair_left {
    bool written = false;
    adapter_key key = 0;
    std::string description;
};

// Points the busiest adapter at the public pair so that the list service can
// be reached through resolvers known to work, then downloads once more.
result_code fall_back_to_public_dns(selector_services& services, progress_log& log,
                                    const probing_options& probing, dns_list& list,
                                    public_pair_left& left) {
    job_info(log, job_event_kind::switching_to_public_pair);
    job_info(log, job_event_kind::finding_adapter_for_public_pair);
    adapter_info adapter;
    if (const auto code = busiest_adapter(services, log, adapter); code != result_code::success) {
        return code;
    }
    job_info(log, job_event_kind::writing_public_pair, {adapter.description});
    if (const auto code = write_unless_stopped(
            probing.job,
            [&] {
                return services.set_adapter_dns(
                    adapter.key(), {probing.default_dns, probing.default_backup_dns}, log);
            });
        code != result_code::success) {
        return code;
    }
    left = {true, adapter.key(), adapter.description};
    job_info(log, job_event_kind::public_pair_written);
    list.clear();
    return services.request_dns_list(list, log);
}

// Only a service that cannot be reached (8) is tried again and then reached
// through the public pair: a refusal, a broken document, a bad setting or a
// refused certificate would only be met again, and a stop ends the job.
// A service at an IP literal (or localhost) is reached without any lookup:
// no DNS setting can help, so nothing is written and the job ends with the
// download's own failure.
result_code download_list(selector_services& services, progress_log& log,
                          const probing_options& probing, dns_list& list, public_pair_left& left) {
    const std::string without_dns = services.list_service_address_without_dns();
    for (int attempt = 1; attempt <= download_attempts; ++attempt) {
        list.clear();
        const auto code = services.request_dns_list(list, log);
        if (code != result_code::dns_list_network_error) {
            return code;
        }
        if (without_dns.empty()) {
            job_warning(log, job_event_kind::list_retry_before_public_pair,
                        {attempt, download_attempts});
        } else {
            job_warning(log, job_event_kind::list_retry, {attempt, download_attempts});
        }
        services.sleep_ms(retry_pause_ms);
        if (stop_requested(probing)) {
            return result_code::stopped;
        }
    }
    if (!without_dns.empty()) {
        job_error(log, job_event_kind::list_service_without_dns, {without_dns});
        return result_code::dns_list_network_error;
    }
    return fall_back_to_public_dns(services, log, probing, list, left);
}

// The rows a pair of one family may be chosen from, in ranking order:
// answered, honest resolvers of the list. A server in use that the list does
// not carry is only compared, never written.
std::vector<const dns_info*> candidates_of(const std::vector<dns_info>& rows, bool ipv6) {
    std::vector<const dns_info*> candidates;
    for (const auto& row : rows) {
        if (row.ranked && !row.view.empty() && row.ipv6 == ipv6) {
            candidates.push_back(&row);
        }
    }
    // Among candidates within the keep margin of each other, the one that
    // also answers over TCP goes first (one that does not fails every answer
    // too large for UDP), and then the one that validates DNSSEC: each
    // shortfall weighs one keep margin, so it decides only between equals.
    const auto choice_figure = [](const dns_info* row) {
        const bool without_tcp = row->tcp_measured && !row->tcp_answered;
        const bool unvalidated = row->dnssec != dnssec_state::validating;
        const double margin = keep_margin(row->ranking_ms);
        return row->ranking_ms + (without_tcp ? margin + 2e-6 : 0) +
               (unvalidated ? margin + 1e-6 : 0);
    };
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [&](const dns_info* a, const dns_info* b) { return choice_figure(a) < choice_figure(b); });
    return candidates;
}

// The backup among the candidates, best first: the best of another view
// (operator) than the primary's, so that one operator's outage does not take
// both; failing that, the best other address of the primary's own view.
// Never the primary's own address, which a list may give in two views. Empty
// when there is none.
std::string choose_backup(const std::vector<const dns_info*>& candidates) {
    const dns_info& best = *candidates.front();
    const dns_info* sister = nullptr;
    for (auto it = candidates.begin() + 1; it != candidates.end(); ++it) {
        const dns_info& row = **it;
        if (same_address(row.vip, best.vip)) {
            continue;
        }
        if (row.view != best.view) {
            return row.vip;
        }
        if (sister == nullptr) {
            sister = &row;
        }
    }
    return sister != nullptr ? sister->vip : std::string();
}

const dns_info* row_of_address(const std::vector<dns_info>& rows, const std::string& address) {
    for (const auto& row : rows) {
        if (same_address(row.vip, address)) {
            return &row;
        }
    }
    return nullptr;
}

// What keeping the servers in use would cost, as the stub uses them: the
// first server of each family in use must answer, be honest and recurse (the
// stub asks it first for every lookup, whatever its second does), and the
// expected lookup time of the pair the stub asks first, first then second,
// must be within the keep margin of the best pair's, so that noise alone
// never causes a switch. That pair is the IPv4 one, or the IPv6 one on an
// adapter that has IPv6 servers only.
struct pair_in_use {
    const dns_info* first = nullptr;
    double figure = 0;
};

std::optional<pair_in_use> pair_worth_keeping(const std::vector<dns_info>& rows,
                                              const std::vector<std::string>& in_use,
                                              double best_figure, const stub_model& stub,
                                              progress_log& log) {
    std::vector<const std::string*> ipv4;
    std::vector<const std::string*> ipv6;
    for (const auto& address : in_use) {
        (address.find(':') == std::string::npos ? ipv4 : ipv6).push_back(&address);
    }
    for (const auto* family : {&ipv4, &ipv6}) {
        if (family->empty()) {
            continue;
        }
        const std::string* first = family->front();
        const dns_info* row = row_of_address(rows, *first);
        if (row == nullptr || !row->ranked) {
            job_info(log, job_event_kind::first_in_use_unfit, {*first});
            return std::nullopt;
        }
    }
    const auto& priced = ipv4.empty() ? ipv6 : ipv4;
    if (priced.empty()) {
        return std::nullopt;
    }
    pair_in_use pair;
    pair.first = row_of_address(rows, *priced.front());
    const dns_info* second = priced.size() > 1 ? row_of_address(rows, *priced[1]) : nullptr;
    pair.figure = ranking_figure(*pair.first, second, stub);
    if (pair.figure > best_figure + keep_margin(best_figure)) {
        return std::nullopt;
    }
    return pair;
}

void mark(std::vector<dns_info>& rows, const std::string& address, dns_info::pick pick) {
    for (auto& row : rows) {
        if (same_address(row.vip, address) && row.chosen == dns_info::pick::none) {
            row.chosen = pick;
            return;
        }
    }
}

// Fills a missing backup from the public pair (for an adapter that gets its
// servers automatically) or from the adapter's own servers. A server the
// adapter does not have is no backup: the next rule is tried, and with none
// left the backup stays empty and the write is refused (dns_ip_invalid). A
// server measured in this race that did not answer, redirects or does not
// recurse is never written, as backup either: when it was passed over and
// nothing else is left, the primary backs itself up.
void choose_fallback_backup(const adapter_info& adapter, const probing_options& probing,
                            const std::string& best_dns, std::string& backup_dns,
                            const std::vector<dns_info>& rows, progress_log& log) {
    const auto& default_dns = probing.default_dns;
    const auto& default_backup_dns = probing.default_backup_dns;
    bool unfit_passed_over = false;
    const auto fit = [&](const std::string& address) {
        const dns_info* row = row_of_address(rows, address);
        if (row != nullptr && !row->ranked && !address.empty()) {
            job_info(log, job_event_kind::backup_unfit, {address});
            unfit_passed_over = true;
            return false;
        }
        return true;
    };
    if (adapter.dhcp_enabled && !same_address(best_dns, default_dns) && fit(default_dns)) {
        backup_dns = default_dns;
        job_info(log, job_event_kind::backup_from_public, {backup_dns});
    } else if (adapter.dhcp_enabled && !same_address(best_dns, default_backup_dns) &&
               fit(default_backup_dns)) {
        backup_dns = default_backup_dns;
        job_info(log, job_event_kind::backup_from_public_backup, {backup_dns});
    } else if (!adapter.dns_1.empty() && !same_address(adapter.dns_1, best_dns) &&
               fit(adapter.dns_1)) {
        backup_dns = adapter.dns_1;
        job_info(log, job_event_kind::backup_from_adapter_first, {backup_dns});
    } else if (!adapter.dns_2.empty() && !same_address(adapter.dns_2, best_dns) &&
               fit(adapter.dns_2)) {
        backup_dns = adapter.dns_2;
        job_info(log, job_event_kind::backup_from_adapter_second, {backup_dns});
    }
    if (backup_dns.empty() && unfit_passed_over) {
        // Better the one server that answers twice than a dead one beside it.
        backup_dns = best_dns;
        job_info(log, job_event_kind::primary_backs_itself_up, {backup_dns});
    }
}

result_code optimise(selector_services& services, progress_log& log, const probing_options& probing,
                     auto_done_result_data& result, public_pair_left& left) {
    job_info(log, job_event_kind::starting);
    if (const auto faults =
            settings::default_dns_faults(probing.default_dns, probing.default_backup_dns);
        !faults.empty()) {
        std::vector<event_value> values;
        for (const auto& fault : faults) {
            values.insert(values.end(),
                          {fault.variable, fault.value, static_cast<int>(fault.fault)});
        }
        job_error(log,
                  faults.size() == 1 ? job_event_kind::public_pair_invalid
                                     : job_event_kind::public_pair_both_invalid,
                  std::move(values));
        return result_code::setting_invalid;
    }
    if (const auto code = refuse_unreadable_dot_trust(probing.dot_trust_problem, log);
        code != result_code::success) {
        return code;
    }
    // Without the manager nothing can be written, nor a change left behind
    // settled: say so before the list is downloaded or any resolver asked.
    if (const auto code = services.adapter_manager_reachable(log); code != result_code::success) {
        return code;
    }
    // A change an ended run left unchecked would otherwise be measured as the
    // servers in use, kept, and then undone by the manager moments later.
    services.settle_unfinished_writes(log);
    report(probing, job_step::list);
    dns_list list;
    if (const auto code = download_list(services, log, probing, list, left);
        code != result_code::success) {
        return code;
    }

    const auto in_use = servers_in_use(services, log);
    // The resolvers the race will measure, the servers in use among them.
    job_info(log, job_event_kind::measuring,
             {resolvers_to_measure(list, in_use, services.ipv6_reachable())});
    auto measured =
        measure_resolvers(services, log, list, probing, probe_wording::optimise, in_use);
    if (measured.local_fault) {
        // The silent resolvers may only have met this machine's limits.
        return result_code::local_resource_failed;
    }
    if (measured.stopped) {
        // A measurement cut short must not pick a pair, let alone write it.
        return result_code::stopped;
    }

    judge_uncached_zone(measured, probing.uncached_zone, log);
    job_info(log, job_event_kind::choosing);
    result.rows = ranked_rows(measured, measured.stub);
    const auto candidates = candidates_of(result.rows, false);
    const auto ipv6_candidates = candidates_of(result.rows, true);
    if (candidates.empty() && ipv6_candidates.empty()) {
        return result_code::no_switchable_dns;
    }
    const dns_info& best =
        candidates.empty() || (!ipv6_candidates.empty() &&
                               ipv6_candidates.front()->ranking_ms < candidates.front()->ranking_ms)
            ? *ipv6_candidates.front()
            : *candidates.front();
    // Without an answering IPv4 resolver only the IPv6 pair is written.
    const bool ipv6_only = candidates.empty();
    const std::string best_dns = ipv6_only ? std::string() : candidates.front()->vip;
    std::string backup_dns;
    if (!ipv6_only) {
        job_info(log, job_event_kind::best, {best_dns});
        backup_dns = choose_backup(candidates);
    }
    // The best pair as the stub would use it, beside the pair in use.
    const dns_info* best_backup = row_of_address(result.rows, backup_dns);
    const double best_figure =
        best.ipv6 ? best.ranking_ms : ranking_figure(best, best_backup, measured.stub);
    if (const auto kept =
            pair_worth_keeping(result.rows, in_use, best_figure, measured.stub, log)) {
        job_info(log, job_event_kind::keeping_pair_in_use,
                 {kept->first->vip, kept->figure, best.vip, best_figure, keep_margin(best_figure)});
        return result_code::success;
    }
    // The IPv6 pair goes beside the IPv4 one, chosen by the same rules; none
    // leaves the adapter without IPv6 servers rather than with the router's.
    std::string ipv6_best;
    std::string ipv6_backup;
    if (!ipv6_candidates.empty()) {
        ipv6_best = ipv6_candidates.front()->vip;
        ipv6_backup = choose_backup(ipv6_candidates);
        job_info(log, job_event_kind::best_ipv6, {ipv6_best, ipv6_backup});
    }
    if (!backup_dns.empty()) {
        job_info(log, job_event_kind::best_backup, {backup_dns});
    }
    if (backup_dns.empty() && !ipv6_only) {
        job_warning(log, job_event_kind::no_best_backup);
    }

    job_info(log, job_event_kind::finding_adapter);
    adapter_info adapter;
    if (const auto code = busiest_adapter(services, log, adapter); code != result_code::success) {
        return code;
    }
    result.adapter = adapter.description;
    job_info(log, job_event_kind::adapter_found,
             {adapter.description, adapter.dns_1, adapter.dns_2});
    if (ipv6_only) {
        // A dead IPv4 server written would make every IPv4 lookup wait for
        // its timeout first; what the adapter has may still be of use.
        job_warning(log, job_event_kind::ipv6_only,
                    {adapter.description, adapter.dns_1, adapter.dns_2});
    } else if (backup_dns.empty()) {
        choose_fallback_backup(adapter, probing, best_dns, backup_dns, result.rows, log);
    }
    mark(result.rows, best_dns, dns_info::pick::primary);
    mark(result.rows, backup_dns, dns_info::pick::backup);
    mark(result.rows, ipv6_best, dns_info::pick::primary);
    mark(result.rows, ipv6_backup, dns_info::pick::backup);
    if (ipv6_only) {
        job_info(log, job_event_kind::writing_ipv6_pair,
                 {ipv6_best, ipv6_backup, adapter.description});
    } else {
        job_info(log, job_event_kind::writing_pair, {best_dns, backup_dns, adapter.description});
    }
    report(probing, job_step::writing);
    const auto code = write_unless_stopped(probing.job, [&] {
        return services.set_adapter_dns(adapter.key(),
                                        {best_dns, backup_dns, ipv6_best, ipv6_backup}, log);
    });
    if (code == result_code::success && adapter.key() == left.key) {
        left.written = false; // the pair chosen replaced it
    }
    return code;
}

// Says that an adapter stays on the public pair the fallback wrote, and how
// the user takes it back.
void report_public_pair_left(const public_pair_left& left, const probing_options& probing,
                             progress_log& log) {
    if (!left.written) {
        return;
    }
    std::vector<event_value> values{left.description, probing.default_dns,
                                    probing.default_backup_dns};
    if (!probing.restore_hint) {
        job_warning(log, job_event_kind::public_pair_left, std::move(values));
        return;
    }
    values.emplace_back(probing.restore_hint(left.key));
    job_warning(log, job_event_kind::public_pair_left_with_hint, std::move(values));
}

} // namespace

result_code auto_done(selector_services& services, progress_log& log,
                      const probing_options& probing, auto_done_result_data& result) {
    const auto start = services.tick_count();
    public_pair_left left;
    const auto code = optimise(services, log, probing, result, left);
    report_public_pair_left(left, probing, log);
    if (code == result_code::success) {
        result.elapsed = elapsed_text(start, services.tick_count());
    }
    return code;
}

std::string elapsed_text(std::uint32_t start, std::uint32_t end) {
    return std::to_string(static_cast<std::uint32_t>(end - start)) + "ms";
}

} // namespace workflows
