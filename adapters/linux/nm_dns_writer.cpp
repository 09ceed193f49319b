#include "adapters/linux/nm_objects.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

constexpr std::uint32_t update2_flag_to_disk = 0x1;
constexpr const char* unknown_method = "org.freedesktop.DBus.Error.UnknownMethod";

hresult read_path_property(nm_bus& bus, const std::string& path, const char* interface,
                           const char* name, std::string& out) {
    bus_reply reply = bus.get_property(path, interface, name);
    if (failed(reply.status)) {
        return reply.status;
    }
    if (reply.values[0].type() != 'o') {
        return hr::wbem_e_failed;
    }
    out = reply.values[0].text;
    return hr::ok;
}

// Puts the servers in place of the connection's static DNS list and makes the
// automatic ones stop counting. dns-data goes: newer managers prefer it over
// dns, so a stale copy would win over the new list.
void replace_dns(dbus_value& settings, const std::vector<std::uint32_t>& servers) {
    dbus_value* ipv4 = dict_find(settings, "ipv4");
    if (ipv4 == nullptr) {
        dict_set(settings, "ipv4", dbus_array("{sv}"));
        ipv4 = dict_find(settings, "ipv4");
    }
    std::vector<dbus_value> addresses;
    for (const auto server : servers) {
        addresses.push_back(dbus_uint32(server));
    }
    dict_set(*ipv4, "dns", dbus_variant(dbus_array("u", std::move(addresses))));
    dict_erase(*ipv4, "dns-data");
    dict_set(*ipv4, "ignore-auto-dns", dbus_variant(dbus_bool(true)));
}

} // namespace

std::optional<std::uint32_t> ipv4_literal(const std::string& text) {
    in_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, &address.s_addr, sizeof value);
    return value;
}

hresult write_device_dns(nm_bus& bus, std::uint32_t device_number,
                         const std::vector<std::uint32_t>& servers,
                         const nm_backend_options& options) {
    const std::string device_path = nm_devices_prefix + std::to_string(device_number);
    std::string active_path;
    hresult status =
        read_path_property(bus, device_path, nm_device_interface, "ActiveConnection", active_path);
    if (failed(status)) {
        // A device the manager does not know answers with an unknown object
        // (or, from some services, an unknown method or interface).
        return status == hr::wbem_e_not_found || status == hr::wbem_e_invalid_parameter
                   ? hr::wbem_e_not_found
                   : status;
    }
    if (active_path.empty() || active_path == "/") {
        return hr::wbem_e_invalid_operation;
    }
    std::string settings_path;
    status =
        read_path_property(bus, active_path, "org.freedesktop.NetworkManager.Connection.Active",
                           "Connection", settings_path);
    if (failed(status)) {
        return status;
    }
    constexpr const char* settings_interface = "org.freedesktop.NetworkManager.Settings.Connection";
    bus_reply current = bus.call(settings_path, settings_interface, "GetSettings", {});
    if (failed(current.status)) {
        return current.status;
    }
    if (current.values.size() != 1 || current.values[0].signature != "a{sa{sv}}") {
        return hr::wbem_e_failed;
    }
    dbus_value settings = std::move(current.values[0]);
    replace_dns(settings, servers);

    // The whole settings go back: the manager replaces a connection's settings
    // with what it is sent, and keeps the stored secrets when none are sent.
    const bus_call_options write{options.write_timeout, true};
    bus_reply updated =
        bus.call(settings_path, settings_interface, "Update2",
                 {settings, dbus_uint32(update2_flag_to_disk), dbus_array("{sv}")}, write);
    if (failed(updated.status) && updated.error_name == unknown_method) {
        updated = bus.call(settings_path, settings_interface, "Update", {settings}, write);
    }
    if (failed(updated.status)) {
        return updated.status;
    }
    bus_reply reapplied = bus.call(device_path, nm_device_interface, "Reapply",
                                   {dbus_array("{sa{sv}}"), dbus_uint64(0), dbus_uint32(0)}, write);
    return reapplied.status;
}
