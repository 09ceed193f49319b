/*
 * Turns the measurements of resolvers into rows, prices each as the expected time of a lookup and
 * sorts them for choice. The verdict on the uncached zone has to come before the rows are built:
 * it sets `zone_dropped` on the measurements, and building a row reads that flag to decide whether
 * the zone's figures and redirections count. A row is then filled in from one measurement, checked
 * for redirection and failed recursion, and priced through the stub model with the resolver as its
 * own backup. Sorting puts these verdicts ahead of speed, so a fast resolver that fails one stays
 * behind slower ones that pass.
 */
#include "workflows/ranking.h"

#include "workflows/selector_workflows.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace workflows {

namespace {

resolver_costs costs_of(const dns_info& row) {
    resolver_costs costs;
    if (row.samples_sent > 0) {
        costs.cached.answer_ms = cached_answer_ms(row.median_ms, row.tail_ms);
        // 14 answers to 15 samples make a loss of 1 - 14/15, about 0.067. The cast keeps the
        // division from being done in whole numbers, which would turn any partial loss into a
        // total one.
        costs.cached.loss = 1 - static_cast<double>(row.samples_answered) / row.samples_sent;
    } else {
        // Without samples there is no median or tail to weigh, so the single cached time stands in
        // and the loss stays 0.
        costs.cached.answer_ms = row.cached_ms;
    }
    costs.uncached_measured = row.uncached_measured;
    // The zone's lookups (unless its wildcard ruled them out) and the names
    // that exist nowhere are all misses: together they say more than either.
    const double sent = row.uncached_sent + static_cast<double>(row.nowhere_sent);
    const double zone_answered = row.uncached_sent - static_cast<double>(row.uncached_lost);
    const double nowhere_answered = row.nowhere_sent - static_cast<double>(row.nowhere_lost);
    if (row.uncached_measured && sent > 0) {
        const double answered = zone_answered + nowhere_answered;
        // The mean is weighed by answers, not by queries. With 3 of 4 zone names answered at 40 ms
        // and 2 of 2 others at 90 ms, it is (120 + 180) / 5 = 60 ms, and the loss is 1 in 6. With
        // no answer at all the time is 0, which avoids dividing by zero; the loss of 1 then
        // carries the whole cost.
        costs.uncached.answer_ms = answered > 0 ? (row.uncached_answered_ms * zone_answered +
                                                   row.nowhere_answered_ms * nowhere_answered) /
                                                      answered
                                                : 0;
        costs.uncached.loss = (sent - answered) / sent;
    } else if (row.uncached_measured) {
        // Lookups that ran but left no counts are priced by their mean alone, with no loss.
        costs.uncached.answer_ms = row.uncached_ms;
    }
    return costs;
}

// A resolver that gave no honest reply to any fresh name does not recurse
// for this job (an authority of the test's zone, a resolver that refuses or
// fails strangers' names): every name outside its cache would wait out the
// stub's time-out.
bool recursion_failed(const dns_info& row) {
    // Lookups that did not run prove nothing, so they do not keep a resolver out of the ranking.
    if (!row.uncached_measured) {
        return false;
    }
    // When names that exist nowhere were asked, they alone decide. An authority of the zone may
    // answer each of the zone's names and still fail here; the zone's counts are used only when no
    // such names were sent.
    if (row.nowhere_sent > 0) {
        return row.nowhere_lost >= row.nowhere_sent;
    }
    return row.uncached_sent > 0 && row.uncached_lost >= row.uncached_sent;
}

} // namespace

dns_info measured_row(const measurement& resolver, const stub_model& stub) {
    dns_info row;
    row.vip = resolver.address;
    row.uptime = resolver.uptime;
    row.view = resolver.view_name;
    row.current = resolver.current;
    row.ipv6 = resolver.ipv6;
    row.tls_name = resolver.tls_name;
    row.answered = resolver.answered;
    row.samples_sent = resolver.samples.sent;
    row.samples_answered = resolver.samples.answered;
    row.median_ms = resolver.samples.median_ms;
    row.tail_ms = resolver.samples.tail_ms;
    if (resolver.answered) {
        row.cached_ms = resolver.time_ms;
        row.ping_text = std::to_string(resolver.time_ms) + "ms";
    } else {
        row.ping_text = "超时";
    }
    // The row of a resolver that was not sampled ends here, without verdict or price.
    // `ranked_rows` tests the same condition first and so never sorts such a row by its
    // `ranking_ms`.
    if (!resolver.sampled()) {
        return row;
    }
    row.uncached_measured = resolver.uncached_measured;
    if (resolver.uncached_measured) {
        const auto& uncached = resolver.uncached;
        row.nowhere_sent = uncached.nowhere_sent;
        row.nowhere_lost = uncached.nowhere_lost;
        row.nowhere_answered_ms = uncached.nowhere_mean_ms;
        row.redirects = uncached.nowhere_redirects;
        row.zone_wildcard = uncached.zone_dropped;
        if (uncached.zone_dropped) {
            // Only the names that exist nowhere are left to time.
            row.uncached_ms = uncached.nowhere_mean_ms;
        } else {
            row.uncached_ms = uncached.mean_ms;
            row.uncached_lost = uncached.lost;
            // An invented address in either set of names is enough to mark the resolver. When the
            // zone is dropped, only the verdict on the names that exist nowhere remains.
            row.redirects = row.redirects || uncached.redirects;
            row.uncached_sent = uncached.sent;
            row.uncached_answered_ms = uncached.answered_mean_ms;
            row.uncached_median_ms = uncached.median_ms;
            row.uncached_tail_ms = uncached.tail_ms;
        }
    }
    // Kept apart from the answer below, so that a TCP test that never ran is not mistaken for one
    // that failed.
    row.tcp_measured = resolver.tcp.has_value();
    row.tcp_answered = resolver.tcp.value_or(false);
    row.dnssec = resolver.dnssec;
    // Has to follow the block above: both tests read the redirection flag and counts copied there.
    row.ranked = !row.redirects && !recursion_failed(row);
    if (resolver.dot_measured) {
        row.dot_measured = true;
        row.dot_verified = resolver.dot.verified;
        row.dot_refusal = resolver.dot.refusal;
        row.dot_handshake_ms = resolver.dot.handshake_ms;
        row.dot_first_query_ms = resolver.dot.first_query_ms;
        row.dot_later_queries_ms = resolver.dot.later_queries_ms;
    }
    row.ranking_ms = ranking_figure(row, nullptr, stub);
    return row;
}

bool zone_answers_for_itself(measurements& measured, const std::string& zone, progress_log& log) {
    // Who gave which address for the zone's fresh names, by view.
    std::map<std::string, std::set<std::size_t>> views_of_address;
    std::size_t replying = 0;
    std::size_t all_addresses = 0;
    bool honest_elsewhere = false;
    for (const auto& resolver : measured.resolvers) {
        if (!resolver.uncached_measured) {
            continue;
        }
        const auto& uncached = resolver.uncached;
        for (const auto& address : uncached.zone_addresses) {
            if (!address.empty()) {
                // A set of views, so several resolvers of one view giving the same address count
                // once. Servers in use that the list does not carry share one view value and count
                // as one too.
                views_of_address[address].insert(resolver.view);
            }
        }
        if (uncached.sent > uncached.lost) {
            ++replying;
            // With 4 names sent and 1 lost, 3 addresses are enough: lost names are no evidence
            // either way. The test above also keeps this subtraction from going below zero.
            if (uncached.zone_addresses.size() >= uncached.sent - uncached.lost) {
                ++all_addresses;
            }
        }
        honest_elsewhere = honest_elsewhere || (uncached.nowhere_sent > uncached.nowhere_lost &&
                                                !uncached.nowhere_redirects);
    }
    std::string shared;
    for (const auto& [address, views] : views_of_address) {
        if (views.size() >= 2) {
            shared = address;
            break;
        }
    }
    // Two operators do not make up the same address for random names, and a
    // resolver honest about names that exist nowhere does not make up
    // addresses in one zone: either way the zone answers for itself.
    const bool every_name_answered = replying > 0 && all_addresses == replying && honest_elsewhere;
    if (!shared.empty() || every_name_answered) {
        if (!shared.empty()) {
            log.report(event_level::warning,
                       probe_event{probe_event_kind::zone_shared_address, {zone, shared}});
        } else {
            log.report(event_level::warning,
                       probe_event{probe_event_kind::zone_all_addresses, {zone}});
        }
        // The flag goes on every resolver, including those that redirected nothing, so that all
        // rows are priced on the same kind of names.
        for (auto& resolver : measured.resolvers) {
            resolver.uncached.zone_dropped = true;
        }
        return true;
    }
    return false;
}

void judge_uncached_zone(measurements& measured, const std::string& zone, progress_log& log) {
    if (zone_answers_for_itself(measured, zone, log)) {
        return;
    }
    for (const auto& resolver : measured.resolvers) {
        if (resolver.uncached_measured && resolver.uncached.redirects &&
            !resolver.uncached.nowhere_redirects) {
            log.report(event_level::warning,
                       probe_event{probe_event_kind::redirects, {resolver.address}});
        }
    }
}

double ranking_figure(const dns_info& first, const dns_info* second, const stub_model& stub) {
    // Standing in as its own backup, a resolver pays for its losses on the second try as well,
    // which lets it be compared without choosing a partner first.
    const auto own = costs_of(first);
    return expected_figure({own, second != nullptr ? costs_of(*second) : own}, stub);
}

std::vector<dns_info> ranked_rows(const measurements& measured, const stub_model& stub) {
    struct keyed {
        int group = 0;
        double figure = 0;
        dns_info row;
    };
    std::vector<keyed> rows;
    rows.reserve(measured.resolvers.size());
    // Unanswered resolvers keep their list order within a view by counting
    // up from the marker; every view starts again at the marker.
    double failure_figure = timeout_marker;
    std::size_t view = 0;
    for (const auto& resolver : measured.resolvers) {
        if (resolver.view != view) {
            // With two failures in each of two views, the figures run marker, marker + 1, marker,
            // marker + 1. After the stable sort the first failure of each view therefore comes
            // before the second of either.
            view = resolver.view;
            failure_figure = timeout_marker;
        }
        keyed entry{0, 0, measured_row(resolver, stub)};
        if (!resolver.sampled()) {
            entry.group = 2;
            entry.figure = failure_figure++;
        } else if (!entry.row.ranked) {
            entry.group = 1;
            // Sorted by cached speed, since the misses of a resolver that redirects or does not
            // recurse say nothing useful about its speed.
            entry.figure = entry.row.samples_sent > 0 ? entry.row.median_ms : entry.row.cached_ms;
        } else {
            entry.figure = entry.row.ranking_ms;
        }
        rows.push_back(std::move(entry));
    }
    // The group is compared before the figure: a redirecting resolver at 2 ms stays below an
    // honest one at 40 ms. Stability is what keeps equal figures in list order.
    std::stable_sort(rows.begin(), rows.end(), [](const keyed& a, const keyed& b) {
        return a.group != b.group ? a.group < b.group : a.figure < b.figure;
    });
    std::vector<dns_info> result;
    result.reserve(rows.size());
    for (auto& entry : rows) {
        result.push_back(std::move(entry.row));
    }
    return result;
}

} // namespace workflows
