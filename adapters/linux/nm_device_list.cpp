#include "adapters/linux/net_device.h"
#include "adapters/linux/nm_adapter_config.h"
#include "adapters/linux/nm_settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <net/if.h>
#include <optional>
#include <string_view>

namespace {

constexpr std::uint32_t device_type_loopback = 32;

struct device_view {
    const dbus_value& properties; // a{sv} of the Device interface

    const dbus_value* find(const char* name) const {
        const dbus_value* value = dict_find(properties, name);
        return value != nullptr ? &unwrap_variant(*value) : nullptr;
    }
    std::string text(const char* name) const {
        const dbus_value* value = find(name);
        return value != nullptr ? value->text : "";
    }
    std::string interface() const {
        std::string name = text("IpInterface");
        return name.empty() ? text("Interface") : name;
    }
    std::string ip4_config() const {
        std::string path = text("Ip4Config");
        return path == "/" ? "" : path;
    }
    std::string ip6_config() const {
        std::string path = text("Ip6Config");
        return path == "/" ? "" : path;
    }
    // Carries IPv4 traffic under the manager's control: activated, with an
    // IPv4 configuration, managed, and not the loopback.
    bool ip_enabled() const {
        const auto* state = find("State");
        const auto* managed = find("Managed");
        const auto* type = find("DeviceType");
        return state != nullptr && state->bits == nm_device_state_activated &&
               (managed == nullptr || managed->bits != 0) &&
               (type == nullptr || type->bits != device_type_loopback) && interface() != "lo" &&
               !ip4_config().empty();
    }
};

// The number that ends a device's object path, when it fits the key.
std::optional<std::uint32_t> device_number(std::string_view path) {
    if (!path.starts_with(nm_devices_prefix)) {
        return std::nullopt;
    }
    path.remove_prefix(std::string_view(nm_devices_prefix).size());
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), number);
    if (path.empty() || error != std::errc() || end != path.data() + path.size()) {
        return std::nullopt;
    }
    return number;
}

std::string description_of(const device_view& device, const std::string& model) {
    const std::string interface = device.interface();
    const std::string name = model.empty() ? device.text("Driver") : model;
    return name.empty() ? interface : name + " (" + interface + ")";
}

// Opens the interface's device once, for its model and its counters. An
// interface the kernel no longer shows has neither: the driver names the
// adapter, and its counters stay 0.
void read_device(const device_view& view, std::uint32_t interface_index, adapter_info& adapter) {
    net_device device;
    const int opened = net_device::open(view.interface(), interface_index, device);
    adapter.description = description_of(view, opened == 0 ? device.model() : "");
    if (opened == 0) {
        device.read_counters(adapter);
    } else if (opened != -ENODEV) {
        adapter.counters = counters_fault_of(opened);
        adapter.counters_detail = "device of " + view.interface() + ": " + std::strerror(-opened);
    }
}

// The servers come from DHCP only while the applied IPv4 method is automatic
// and automatic DNS is not ignored; a DHCP adapter can carry static DNS here.
adapter_outcome read_dhcp_enabled(nm_bus& bus, const std::string& path, bool& enabled) {
    bus_reply reply = bus.call(path, nm_device_interface, "GetAppliedConnection", {dbus_uint32(0)});
    if (!reply.ok()) {
        return reply.failure_at("GetAppliedConnection");
    }
    if (reply.values.empty() || reply.values[0].signature != "a{sa{sv}}") {
        return adapter_outcome::failure(adapter_fault::failed, "GetAppliedConnection",
                                        "unexpected reply");
    }
    const dbus_value& applied = reply.values[0];
    enabled = automatic_method(applied) && !current_dns(applied).ignore_auto_dns;
    return {};
}

// The servers the device uses now, in order.
adapter_outcome read_servers(nm_bus& bus, const std::string& ip4_config,
                             std::vector<std::string>& servers) {
    bus_reply reply =
        bus.get_property(ip4_config, "org.freedesktop.NetworkManager.IP4Config", "NameserverData");
    if (!reply.ok()) {
        return reply.failure_at("NameserverData");
    }
    for (const auto& entry : reply.values[0].items) {
        if (const auto* address = dict_find(entry, "address")) {
            servers.push_back(unwrap_variant(*address).text);
        }
    }
    return {};
}

// The IPv6 servers the device uses now, in order (the IPv6 configuration
// has them as byte arrays only).
adapter_outcome read_servers6(nm_bus& bus, const std::string& ip6_config,
                              std::vector<std::string>& servers) {
    bus_reply reply =
        bus.get_property(ip6_config, "org.freedesktop.NetworkManager.IP6Config", "Nameservers");
    if (!reply.ok()) {
        return reply.failure_at("Nameservers");
    }
    for (const auto& entry : reply.values[0].items) {
        ipv6_bytes address{};
        if (entry.items.size() != address.size()) {
            continue;
        }
        for (std::size_t i = 0; i < address.size(); ++i) {
            address[i] = static_cast<std::uint8_t>(entry.items[i].bits);
        }
        servers.push_back(ipv6_text(address));
    }
    return {};
}

// Fills one adapter with its counters; false (with a clean outcome) for
// a device that is not one: not IPv4-enabled, its number does not fit the
// key, or no interface.
adapter_outcome read_adapter(nm_bus& bus, const std::string& path, adapter_info& adapter,
                             bool& kept) {
    kept = false;
    const auto number = device_number(path);
    if (!number) {
        return {};
    }
    bus_reply reply = bus.get_all(path, nm_device_interface);
    if (!reply.ok()) {
        return reply.failure_at("Device properties");
    }
    const device_view device{reply.values[0]};
    const unsigned interface_index =
        device.interface().empty() ? 0 : if_nametoindex(device.interface().c_str());
    if (!device.ip_enabled() || interface_index == 0) {
        return {};
    }
    adapter.index = *number;
    adapter.interface_index = interface_index;
    adapter.mac_address = device.text("HwAddress");
    if (auto outcome = read_dhcp_enabled(bus, path, adapter.dhcp_enabled); !outcome.ok()) {
        return outcome;
    }
    std::vector<std::string> servers;
    if (auto outcome = read_servers(bus, device.ip4_config(), servers); !outcome.ok()) {
        return outcome;
    }
    adapter.dns_1 = servers.size() > 0 ? servers[0] : "";
    adapter.dns_2 = servers.size() > 1 ? servers[1] : "";
    // An adapter without IPv6 servers, or whose IPv6 configuration cannot be
    // read, is listed all the same: IPv4 is what makes it switchable.
    std::vector<std::string> servers6;
    if (!device.ip6_config().empty()) {
        read_servers6(bus, device.ip6_config(), servers6);
    }
    adapter.dns6_1 = servers6.size() > 0 ? servers6[0] : "";
    adapter.dns6_2 = servers6.size() > 1 ? servers6[1] : "";
    read_device(device, interface_index, adapter);
    kept = true;
    return {};
}

} // namespace

std::vector<std::string> nm_device_servers(nm_bus& bus, const std::string& device_path) {
    std::vector<std::string> servers;
    bus_reply reply = bus.get_property(device_path, nm_device_interface, "Ip4Config");
    if (reply.ok() && reply.values[0].type() == 'o' && reply.values[0].text != "/") {
        read_servers(bus, reply.values[0].text, servers);
    }
    return servers;
}

std::vector<std::string> nm_device_servers6(nm_bus& bus, const std::string& device_path) {
    std::vector<std::string> servers;
    bus_reply reply = bus.get_property(device_path, nm_device_interface, "Ip6Config");
    if (reply.ok() && reply.values[0].type() == 'o' && reply.values[0].text != "/") {
        read_servers6(bus, reply.values[0].text, servers);
    }
    return servers;
}

adapter_outcome list_nm_adapters(nm_bus& bus, std::vector<adapter_info>& out) {
    bus_reply reply = bus.call(nm_manager_path, nm_service, "GetDevices", {});
    if (!reply.ok()) {
        return reply.failure_at("GetDevices");
    }
    if (reply.values.size() != 1 || reply.values[0].signature != "ao") {
        return adapter_outcome::failure(adapter_fault::failed, "GetDevices", "unexpected reply");
    }
    for (const auto& path : reply.values[0].items) {
        adapter_info adapter;
        bool kept = false;
        if (auto outcome = read_adapter(bus, path.text, adapter, kept); !outcome.ok()) {
            // One unreadable device, or one removed since the listing, is left
            // out; a manager gone is a failure.
            if (outcome.fault == adapter_fault::bus_unreachable) {
                return outcome;
            }
            continue;
        }
        if (kept) {
            out.push_back(std::move(adapter));
        }
    }
    return {};
}
