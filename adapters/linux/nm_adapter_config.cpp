#include "adapters/linux/nm_adapter_config.h"

#include "adapters/linux/nm_settings.h"

namespace {

// Runs `work` on a fresh bus connection and counts its calls.
template <typename Work>
adapter_outcome on_bus(std::atomic<unsigned>& calls, const char* step, Work work) {
    std::string detail;
    auto bus = nm_bus::open(detail);
    if (!bus) {
        return adapter_outcome::failure(adapter_fault::bus_unreachable, step, detail);
    }
    adapter_outcome outcome = work(*bus);
    calls.fetch_add(bus->calls(), std::memory_order_relaxed);
    return outcome;
}

} // namespace

adapter_outcome nm_adapter_config::list_adapters(std::vector<adapter_info>& out,
                                                 interface_traffic_table& traffic) {
    return on_bus(calls, "GetDevices",
                  [&](nm_bus& bus) { return list_nm_adapters(bus, out, traffic); });
}

adapter_outcome nm_adapter_config::write_dns(std::uint32_t key, const std::string& primary,
                                             const std::string& secondary, const dns_check& check) {
    // Anything but two IPv4 literals is refused before a byte reaches the manager.
    const auto first = ipv4_literal(primary);
    const auto second = ipv4_literal(secondary);
    if (!first || !second) {
        return adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                        "'" + (first ? secondary : primary) + "'");
    }
    const nm_planner plan = [&](const nm_target& target, nm_write_plan& write, adapter_outcome&) {
        write.changed = target.settings;
        // Only the first change is kept: later ones would record Vantoro's own pair.
        if (!kept_record(write.changed)) {
            set_kept_record(write.changed, format_kept_dns(current_dns(write.changed)));
        }
        put_dns(write.changed, {*first, *second}, true);
        write.server = primary;
        return true;
    };
    return on_bus(calls, "open bus",
                  [&](nm_bus& bus) { return guarded_write(bus, key, plan, check, options); });
}

adapter_outcome nm_adapter_config::restore_dns(std::uint32_t key, const dns_check& check,
                                               bool& was_changed) {
    const nm_planner plan = [&](const nm_target& target, nm_write_plan& write,
                                adapter_outcome& outcome) {
        const auto record = kept_record(target.settings);
        was_changed = record.has_value();
        if (!record) {
            return false;
        }
        const auto kept = parse_kept_dns(*record);
        if (!kept) {
            outcome = adapter_outcome::failure(adapter_fault::record_invalid, "user data",
                                               std::string(kept_dns_key) + "='" + *record + "'");
            return false;
        }
        std::vector<std::uint32_t> servers;
        for (const auto& server : kept->servers) {
            servers.push_back(*ipv4_literal(server));
        }
        write.changed = target.settings;
        put_dns(write.changed, servers, kept->ignore_auto_dns);
        drop_kept_record(write.changed);
        // With automatic servers, the first one the device shows afterwards.
        const bool automatic = automatic_method(write.changed) && !kept->ignore_auto_dns;
        write.server = automatic || kept->servers.empty() ? std::string() : kept->servers.front();
        write.expect_servers = shows_servers(write.changed);
        write.keep_when_silent = true;
        return true;
    };
    was_changed = false;
    return on_bus(calls, "open bus",
                  [&](nm_bus& bus) { return guarded_write(bus, key, plan, check, options); });
}

adapter_config& system_adapter_config() {
    static nm_adapter_config config;
    return config;
}
