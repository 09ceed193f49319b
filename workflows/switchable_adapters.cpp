/*
 * Joins the adapter list with the per-interface traffic counters and orders the result by received
 * octets. One enumeration call fills both tables; its own result is judged first, then the
 * counters, and entries are built only when both are good.
 */
#include "workflows/switchable_adapters.h"

#include "adapters/adapter_dns.h"

#include <algorithm>

namespace {

// The counters' step of the listing, judged after the enumeration's.
result_code check_traffic(const interface_traffic_table& traffic, progress_log& log) {
    // A value outside the listed ones also ends in adapter_stats_failed. Lack of memory has its
    // own code and writes no log line here.
    switch (traffic.fault) {
    case counters_fault::none:
        return result_code::success;
    case counters_fault::no_memory:
        return result_code::adapter_stats_alloc_failed;
    case counters_fault::unreadable:
    case counters_fault::malformed:
        break;
    }
    log.log_error("读取网卡流量统计失败-->[%s]", traffic.detail.c_str());
    return result_code::adapter_stats_failed;
}

} // namespace

result_code list_switchable_adapters(adapter_config& config, std::vector<switchable_adapter>& out,
                                     progress_log& log) {
    std::vector<adapter_info> adapters;
    interface_traffic_table traffic;
    if (const auto result = enumerate_adapters(config, adapters, traffic, log);
        result != result_code::success) {
        return result;
    }
    if (const auto result = check_traffic(traffic, log); result != result_code::success) {
        return result;
    }
    std::vector<switchable_adapter> entries;
    entries.reserve(adapters.size());
    for (auto& adapter : adapters) {
        // The adapter is moved from here, so the lookup below must read the index from entry.info.
        switchable_adapter entry{std::move(adapter)};
        const auto row = std::ranges::find(traffic.rows, entry.info.interface_index,
                                           &interface_traffic::interface_index);
        if (row != traffic.rows.end()) {
            entry.received_octets = row->received_octets;
            entry.sent_octets = row->sent_octets;
        }
        entries.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
    // Sorts everything in out, elements from before the call included. Being stable, it keeps
    // adapters with equal counters, such as several at 0, in the order they were added.
    std::ranges::stable_sort(out, std::ranges::greater{}, &switchable_adapter::received_octets);
    return result_code::success;
}
