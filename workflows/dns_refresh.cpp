#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace workflows {
namespace {

struct timed_row {
    dns_info row;
    std::uint32_t time = 0;
};

std::vector<timed_row> probe_list(selector_services& services, progress_log& log,
                                  const dns_list& list, const probing_options& probing,
                                  result_code& code) {
    auto measured = measure_resolvers(services, log, list, probing, probe_wording::refresh);
    if (measured.local_fault) {
        code = result_code::local_resource_failed;
    } else if (measured.stopped) {
        code = result_code::stopped;
    }
    std::vector<timed_row> rows;
    rows.reserve(measured.resolvers.size());
    // Failed probes keep their list order within a view by counting up from
    // the marker; every view starts again at the marker.
    std::uint32_t failure_time = timeout_marker;
    std::size_t view = 0;
    for (auto& resolver : measured.resolvers) {
        if (resolver.view != view) {
            view = resolver.view;
            failure_time = timeout_marker;
        }
        timed_row record{{std::move(resolver.address), std::move(resolver.uptime), {}}, 0};
        if (resolver.answered) {
            record.row.ping_text = std::to_string(resolver.time_ms) + "ms";
            record.time = resolver.time_ms;
        } else {
            record.time = failure_time++;
            record.row.ping_text = "超时";
        }
        rows.push_back(std::move(record));
    }
    return rows;
}

} // namespace

result_code freshen_dns(selector_services& services, progress_log& log,
                        const probing_options& probing, freshen_dns_info_result_data& result) {
    const auto start = services.tick_count();
    log.log_info("正在刷新DNS列表...");
    dns_list list;
    const auto code = services.request_dns_list(list, log);
    if (code != result_code::success) {
        result.elapsed = elapsed_text(start, services.tick_count());
        return code;
    }
    log.log_info("获取到[%d个]DNS信息, 开始测速...", static_cast<int>(list.size()));
    auto probing_code = result_code::success;
    auto rows = probe_list(services, log, list, probing, probing_code);
    result.elapsed = elapsed_text(start, services.tick_count());
    std::sort(rows.begin(), rows.end(),
              [](const timed_row& a, const timed_row& b) { return a.time < b.time; });
    for (auto& record : rows) {
        result.rows.push_back(std::move(record.row));
    }
    return probing_code;
}

} // namespace workflows
