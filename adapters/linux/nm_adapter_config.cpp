#include "adapters/linux/nm_adapter_config.h"

#include "adapters/linux/nm_checkpoint.h"
#include "adapters/linux/nm_settings.h"
#include "adapters/linux/resolved_lookup.h"
#include "core/tls_name.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <net/if.h>
#include <optional>
#include <string_view>
#include <thread>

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

// Keeps the connection's own setting in its user data the first time only:
// later writes would record Vantoro's own servers. A record of an earlier
// version, which changed IPv4 only, gains the IPv6 part and the DNS-over-TLS
// mode the connection still has from its user.
void keep_own_setting(dbus_value& settings) {
    const auto record = kept_record(settings);
    if (!record) {
        set_kept_record(settings, format_kept_dns(current_dns(settings)));
        return;
    }
    auto kept = parse_kept_dns(*record);
    if (kept && (!kept->ipv6 || !kept->dns_over_tls)) {
        const kept_dns now = current_dns(settings);
        kept->ipv6 = kept->ipv6 ? kept->ipv6 : now.ipv6;
        kept->dns_over_tls = kept->dns_over_tls ? kept->dns_over_tls : now.dns_over_tls;
        set_kept_record(settings, format_kept_dns(*kept));
    }
}

// The kernel's index of a device's interface, 0 when it has none.
unsigned interface_index_of(nm_bus& bus, const std::string& device_path) {
    for (const char* property : {"IpInterface", "Interface"}) {
        const bus_reply name = bus.get_property(device_path, nm_device_interface, property);
        if (name.ok() && name.values[0].type() == 's' && !name.values[0].text.empty()) {
            return if_nametoindex(name.values[0].text.c_str());
        }
    }
    return 0;
}

// The key of a device path, nothing when it is not one of the manager's devices.
std::optional<std::uint32_t> key_of(const std::string& device_path) {
    const std::string_view prefix = nm_devices_prefix;
    if (!device_path.starts_with(prefix)) {
        return std::nullopt;
    }
    const char* first = device_path.data() + prefix.size();
    const char* last = device_path.data() + device_path.size();
    std::uint32_t key = 0;
    const auto [end, error] = std::from_chars(first, last, key);
    if (error != std::errc{} || end != last || first == last) {
        return std::nullopt;
    }
    return key;
}

// A rollback may take a device down and bring it up again with the old
// setting: wait, bounded, until the device is activated again (or gone or
// plainly down), so that the listing after it reads the servers that stay.
void await_rolled_back(nm_bus& bus, const std::string& device_path,
                       std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        const bus_reply state = bus.get_property(device_path, nm_device_interface, "State");
        const auto value = state.ok() ? state.values[0].bits : 0;
        const bool settled = !state.ok() || value == nm_device_state_activated || value <= 30;
        if (settled || std::chrono::steady_clock::now() >= until) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Writes the IPv6 servers alone and leaves the IPv4 setting untouched: no
// IPv4 server answered, and a dead one written there would cost every IPv4
// lookup its timeout. The device is then judged on its IPv6 servers only.
bool plan_ipv6_only(nm_write_plan& write, const std::vector<ipv6_bytes>& ipv6,
                    adapter_outcome& outcome) {
    if (!ipv6_takes_servers(write.changed)) {
        outcome = adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                           "the connection has no IPv6 to take IPv6 servers");
        return false;
    }
    if (dns_over_tls(write.changed) == dns_over_tls_yes) {
        // Turning strict TLS off would change the IPv4 side as well, and plain
        // servers under it would answer nothing.
        outcome = adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                           "plain IPv6 servers beside strict DNS over TLS");
        return false;
    }
    put_dns6(write.changed, ipv6, true);
    write.exact = true;
    write.ipv4_as_is = true;
    write.server = ipv6_text(ipv6.front());
    std::vector<std::string> texts6;
    for (const auto& address : ipv6) {
        texts6.push_back(ipv6_text(address)); // as the manager shows it
    }
    write.exact6 = without_repeats(texts6);
    return true;
}

} // namespace

adapter_outcome nm_adapter_config::settle_left_changes(std::vector<left_change>& out) {
    return on_bus(calls, "Checkpoints", [&](nm_bus& bus) {
        std::vector<left_checkpoint> left;
        std::string why;
        if (!roll_back_left_checkpoints(bus, left, why)) {
            return adapter_outcome::failure(adapter_fault::failed, "Checkpoints", why);
        }
        for (const auto& checkpoint : left) {
            for (const auto& device : checkpoint.devices) {
                if (checkpoint.rolled_back) {
                    await_rolled_back(bus, device, options.live_timeout);
                }
                if (const auto key = key_of(device)) {
                    out.push_back({*key, checkpoint.rolled_back, checkpoint.why});
                }
            }
        }
        return adapter_outcome{};
    });
}

adapter_outcome nm_adapter_config::list_adapters(std::vector<adapter_info>& out) {
    return on_bus(calls, "GetDevices", [&](nm_bus& bus) { return list_nm_adapters(bus, out); });
}

adapter_outcome nm_adapter_config::write_dns(std::uint32_t key, const dns_assignment& servers,
                                             const dns_check& check) {
    // Anything but address literals of their family is refused before a byte
    // reaches the manager.
    const bool ipv6_only = servers.ipv6_only();
    const auto first = ipv4_literal(servers.primary);
    const auto second = ipv4_literal(servers.secondary);
    if (!ipv6_only && (!first || !second)) {
        return adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                        "'" + (first ? servers.secondary : servers.primary) + "'");
    }
    const bool tls = !servers.tls_name.empty();
    if (tls) {
        if (const auto fault = tls_name_fault_of(servers.tls_name); fault != tls_name_fault::none) {
            return adapter_outcome::failure(adapter_fault::tls_name_invalid, "TLS name check",
                                            "'" + servers.tls_name +
                                                "': " + tls_name_fault_detail(fault));
        }
    }
    std::vector<ipv6_bytes> ipv6;
    for (const auto* text : {&servers.ipv6_primary, &servers.ipv6_secondary}) {
        if (text->empty()) {
            continue;
        }
        const auto address = ipv6_literal(*text);
        if (!address) {
            return adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                            "'" + *text + "'");
        }
        ipv6.push_back(*address);
    }
    if (tls && !ipv6.empty()) {
        // The name is the IPv4 servers'; an IPv6 server without one would be
        // asked over TLS with nothing to check its certificate against.
        return adapter_outcome::failure(adapter_fault::address_invalid, "address check",
                                        "'" + servers.ipv6_primary + "' beside a TLS name");
    }
    const nm_planner plan = [&](const nm_target& target, nm_write_plan& write,
                                adapter_outcome& outcome) {
        write.changed = target.settings;
        keep_own_setting(write.changed);
        if (ipv6_only) {
            return plan_ipv6_only(write, ipv6, outcome);
        }
        put_dns(write.changed, {*first, *second}, true);
        if (tls) {
            put_dns_names(write.changed, {servers.primary + "#" + servers.tls_name,
                                          servers.secondary + "#" + servers.tls_name});
            put_dns_over_tls(write.changed, dns_over_tls_yes);
        } else if (dns_over_tls(write.changed) == dns_over_tls_yes) {
            // Plain servers under strict DNS over TLS would answer nothing.
            put_dns_over_tls(write.changed, 0);
        }
        // A connection without IPv6 can take no IPv6 servers; ignoring the
        // automatic ones costs it nothing.
        const bool takes_ipv6 = ipv6_takes_servers(write.changed);
        put_dns6(write.changed, takes_ipv6 ? ipv6 : std::vector<ipv6_bytes>{}, true);
        write.server = servers.primary;
        write.exact = true;
        write.exact4 = without_repeats({servers.primary, servers.secondary});
        std::vector<std::string> texts6;
        for (const auto& address : takes_ipv6 ? ipv6 : std::vector<ipv6_bytes>{}) {
            texts6.push_back(ipv6_text(address)); // as the manager shows it
        }
        write.exact6 = without_repeats(texts6);
        return true;
    };
    if (!tls) {
        return on_bus(calls, "open bus",
                      [&](nm_bus& bus) { return guarded_write(bus, key, plan, check, options); });
    }
    // Over TLS the server is asked the way every lookup will ask it: through
    // the system resolver on this interface, never on port 53 directly.
    return on_bus(calls, "open bus", [&](nm_bus& bus) {
        std::string why;
        const dns_check through_resolver = [&](const std::string&) {
            const unsigned index = interface_index_of(bus, nm_devices_prefix + std::to_string(key));
            return resolved_answers(bus, index, options.test_domain, why);
        };
        adapter_outcome outcome = guarded_write(bus, key, plan, through_resolver, options);
        if (outcome.fault == adapter_fault::check_failed && !why.empty()) {
            outcome.detail += " (" + why + ")";
        }
        return outcome;
    });
}

adapter_outcome nm_adapter_config::dns_mode(std::string& mode) {
    return on_bus(calls, "DnsManager", [&](nm_bus& bus) {
        const bus_reply reply =
            bus.get_property("/org/freedesktop/NetworkManager/DnsManager",
                             "org.freedesktop.NetworkManager.DnsManager", "Mode");
        if (!reply.ok()) {
            return reply.failure_at("DnsManager.Mode");
        }
        mode = reply.values[0].text;
        return adapter_outcome{};
    });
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
        bool named = false;
        for (const auto& server : kept->servers) {
            servers.push_back(*ipv4_literal(server_address(server)));
            named = named || server != server_address(server);
        }
        write.changed = target.settings;
        put_dns(write.changed, servers, kept->ignore_auto_dns);
        if (named) {
            put_dns_names(write.changed, kept->servers);
        }
        if (kept->dns_over_tls) {
            put_dns_over_tls(write.changed, *kept->dns_over_tls);
        }
        // A record without IPv6 is an earlier version's, which left IPv6 alone.
        if (kept->ipv6) {
            std::vector<ipv6_bytes> servers6;
            for (const auto& server : kept->ipv6->servers) {
                servers6.push_back(*ipv6_literal(server));
            }
            put_dns6(write.changed, servers6, kept->ipv6->ignore_auto_dns);
        }
        drop_kept_record(write.changed);
        // With automatic servers, the first one the device shows afterwards.
        const bool automatic = automatic_method(write.changed) && !kept->ignore_auto_dns;
        write.server = automatic || kept->servers.empty() ? std::string()
                                                          : server_address(kept->servers.front());
        write.expect_servers = shows_servers(write.changed);
        write.keep_when_silent = true;
        return true;
    };
    was_changed = false;
    return on_bus(calls, "open bus",
                  [&](nm_bus& bus) { return guarded_write(bus, key, plan, check, options); });
}

std::unique_ptr<adapter_config> system_adapter_config(const std::string& test_domain) {
    nm_config_options options;
    options.test_domain = test_domain;
    return std::make_unique<nm_adapter_config>(options);
}
