#include "workflows/switchable_adapters.h"

#include "adapters/adapter_dns.h"

#include <algorithm>

result_code list_switchable_adapters(adapter_config& config, const counters_reader& counters,
                                     std::vector<switchable_adapter>& out, progress_log& log) {
    std::vector<adapter_info> adapters;
    result_code result = enumerate_adapters(config, adapters, log);
    if (result != result_code::success) {
        return result;
    }
    std::vector<interface_traffic> traffic;
    result = read_interface_traffic(counters, traffic, log);
    if (result != result_code::success) {
        return result;
    }
    std::vector<switchable_adapter> entries;
    entries.reserve(adapters.size());
    for (const auto& adapter : adapters) {
        switchable_adapter entry;
        entry.index = adapter.index;
        entry.interface_index = adapter.interface_index;
        entry.description = adapter.description;
        entry.mac_address = adapter.mac_address;
        entry.dhcp_enabled = adapter.dhcp_enabled;
        entry.dns_1 = adapter.dns_1;
        entry.dns_2 = adapter.dns_2;
        const auto row = std::ranges::find(traffic, adapter.interface_index,
                                           &interface_traffic::interface_index);
        if (row != traffic.end()) {
            entry.received_octets = row->received_octets;
            entry.sent_octets = row->sent_octets;
        }
        entries.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
    std::ranges::stable_sort(out, std::ranges::greater{}, &switchable_adapter::received_octets);
    return result_code::success;
}

result_code list_switchable_adapters(std::vector<switchable_adapter>& out, progress_log& log) {
    return list_switchable_adapters(system_adapter_config(), read_interface_counters, out, log);
}
