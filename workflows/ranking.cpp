#include "workflows/ranking.h"

#include "workflows/selector_workflows.h"

#include <algorithm>
#include <string>

namespace workflows {

dns_info measured_row(const measurement& resolver) {
    dns_info row;
    row.vip = resolver.address;
    row.uptime = resolver.uptime;
    row.view = resolver.view_name;
    row.current = resolver.current;
    row.ipv6 = resolver.ipv6;
    row.tls_name = resolver.tls_name;
    row.answered = resolver.answered;
    if (!resolver.answered) {
        row.ping_text = "超时";
        return row;
    }
    row.cached_ms = resolver.time_ms;
    row.ping_text = std::to_string(resolver.time_ms) + "ms";
    row.uncached_measured = resolver.uncached_measured;
    if (resolver.uncached_measured) {
        row.uncached_ms = resolver.uncached.mean_ms;
        row.uncached_lost = resolver.uncached.lost;
        row.redirects = resolver.uncached.redirects;
    }
    row.ranked = !row.redirects;
    if (resolver.dot_measured) {
        row.dot_measured = true;
        row.dot_verified = resolver.dot.verified;
        row.dot_refusal = resolver.dot.refusal;
        row.dot_handshake_ms = resolver.dot.handshake_ms;
        row.dot_first_query_ms = resolver.dot.first_query_ms;
        row.dot_later_queries_ms = resolver.dot.later_queries_ms;
    }
    row.ranking_ms = resolver.uncached_measured
                         ? ranking_figure(resolver.time_ms, resolver.uncached.mean_ms)
                         : resolver.time_ms;
    return row;
}

std::vector<dns_info> ranked_rows(const measurements& measured) {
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
            view = resolver.view;
            failure_figure = timeout_marker;
        }
        keyed entry{0, 0, measured_row(resolver)};
        if (!entry.row.answered) {
            entry.group = 2;
            entry.figure = failure_figure++;
        } else if (!entry.row.ranked) {
            entry.group = 1;
            entry.figure = entry.row.cached_ms;
        } else {
            entry.figure = entry.row.ranking_ms;
        }
        rows.push_back(std::move(entry));
    }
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
