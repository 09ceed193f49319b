#include "workflows/switchable_adapters.h"

#include "adapters/wmi_adapter_dns.h"

#include <algorithm>

result_code list_switchable_adapters(wmi_platform& platform, const counters_reader& counters,
                                     std::vector<switchable_adapter>& out, progress_log& log) {
    std::vector<adapter_info> adapters;
    result_code result = enumerate_adapters(platform, adapters, log);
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
        entry.index = static_cast<std::uint16_t>(adapter.index & 0xFFFF);
        entry.interface_index = static_cast<std::uint16_t>(adapter.interface_index & 0xFFFF);
        entry.description = adapter.description;
        entry.mac_address = adapter.mac_address;
        entry.dhcp_enabled = adapter.dhcp_enabled;
        entry.dns_1 = adapter.dns_1;
        entry.dns_2 = adapter.dns_2;
        // Joined on the full interface index, not its 16-bit copy.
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
    return list_switchable_adapters(system_wmi_platform(), read_interface_counters, out, log);
}
