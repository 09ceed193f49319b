/*
 * Answers property requests by name for one network device, mostly from a property map read over
 * D-Bus. get takes Index from the object path alone; other names go through load_device first, and
 * the helpers then read the map it keeps. The applied connection and the DNS servers are not in
 * that map, so dhcp_enabled and dns_servers make a bus call of their own on each request. A
 * success that leaves the value at its default means the device has nothing to report, while a
 * failed status means the read failed or the name is unknown.
 */
#include "adapters/linux/nm_objects.h"

#include <charconv>
#include <limits>
#include <net/if.h>
#include <systemd/sd-device.h>

namespace {

constexpr std::uint32_t device_state_activated = 100;
constexpr std::uint32_t device_type_loopback = 32;

// An absent property reads as empty text, so callers test for one case instead of two.
std::string text_of(const dbus_value* value) {
    return value != nullptr ? value->text : "";
}

// The hardware model the device database knows for an interface, if any.
std::string udev_model(const std::string& interface) {
    sd_device* device = nullptr;
    // The empty name is tested first, so no lookup is made for it.
    if (interface.empty() ||
        sd_device_new_from_subsystem_sysname(&device, "net", interface.c_str()) < 0) {
        return {};
    }
    const char* model = nullptr;
    std::string result;
    if (sd_device_get_property_value(device, "ID_MODEL_FROM_DATABASE", &model) >= 0 &&
        model != nullptr) {
        // The text belongs to the device object, so it is copied before the unref below.
        result = model;
    }
    sd_device_unref(device);
    return result;
}

} // namespace

hresult nm_adapter_object::load_device() {
    // A failed read is remembered as well: later requests get the same status without another bus
    // call.
    if (!loaded) {
        bus_reply reply = bus.get_all(device_path, nm_device_interface);
        load_status = reply.status;
        if (!failed(reply.status)) {
            device = std::move(reply.values[0]);
        }
        loaded = true;
    }
    return load_status;
}

// The pointer leads into the kept map and is valid only while that map stays unchanged. Call
// load_device first.
const dbus_value* nm_adapter_object::device_property(const char* name) const {
    const dbus_value* value = dict_find(device, name);
    return value != nullptr ? &unwrap_variant(*value) : nullptr;
}

// The two names can differ: a modem may have cdc-wdm0 as its Interface and wwan0 as its
// IpInterface, and the IP traffic runs over the latter. The fallback serves devices that give no
// IP interface.
std::string nm_adapter_object::interface_name() const {
    std::string name = text_of(device_property("IpInterface"));
    return name.empty() ? text_of(device_property("Interface")) : name;
}

hresult nm_adapter_object::get(const std::string& name, wmi_value& value) {
    value = {};
    // Needs no bus read, so it is answered even when the device's properties cannot be loaded.
    if (name == "Index") {
        // The number that ends the device's object path.
        const std::string_view tail =
            std::string_view(device_path)
                .substr(std::min(device_path.size(), std::string_view(nm_devices_prefix).size()));
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), number);
        // The clamp above turns a path shorter than the prefix into an empty tail, where substr
        // would otherwise throw. A tail of "12" gives 12; "12a" stops early, "" and "2147483648"
        // give an error, and "-1" parses but is refused by its sign. The refused ones leave the
        // value at its default, with a success status.
        if (device_path.starts_with(nm_devices_prefix) && error == std::errc() &&
            end == tail.data() + tail.size() && number >= 0) {
            value = number;
        }
        return hr::ok;
    }
    const hresult status = load_device();
    if (failed(status)) {
        return status;
    }
    if (name == "IPEnabled") {
        return ip_enabled(value);
    }
    if (name == "InterfaceIndex") {
        return interface_index(value);
    }
    if (name == "Description") {
        return description(value);
    }
    if (name == "MacAddress") {
        if (const auto* address = device_property("HwAddress")) {
            value = address->text;
        }
        return hr::ok;
    }
    if (name == "DHCPEnabled") {
        return dhcp_enabled(value);
    }
    if (name == "DNSServerSearchOrder") {
        return dns_servers(value);
    }
    return hr::wbem_e_not_found;
}

// Carries IPv4 traffic under the manager's control: activated, with an IPv4
// configuration, managed, and not the loopback.
hresult nm_adapter_object::ip_enabled(wmi_value& value) const {
    const auto* state = device_property("State");
    const auto* managed = device_property("Managed");
    const auto* type = device_property("DeviceType");
    const std::string ip4_config = text_of(device_property("Ip4Config"));
    // A missing State counts as not activated, but a missing Managed or DeviceType does not rule
    // the device out; the test for "lo" still catches the loopback then. The path "/" is how D-Bus
    // says that there is no object.
    const bool enabled = state != nullptr && state->bits == device_state_activated &&
                         (managed == nullptr || managed->bits != 0) &&
                         (type == nullptr || type->bits != device_type_loopback) &&
                         interface_name() != "lo" && !ip4_config.empty() && ip4_config != "/";
    value = enabled;
    return hr::ok;
}

hresult nm_adapter_object::interface_index(wmi_value& value) const {
    const std::string interface = interface_name();
    const unsigned index = interface.empty() ? 0 : if_nametoindex(interface.c_str());
    // 0 means that the kernel knows no such name, and an index above 2147483647 would turn
    // negative in the signed value. Either way the value stays at its default.
    if (index != 0 && index <= static_cast<unsigned>(std::numeric_limits<std::int32_t>::max())) {
        value = static_cast<std::int32_t>(index);
    }
    return hr::ok;
}

hresult nm_adapter_object::description(wmi_value& value) const {
    const std::string interface = interface_name();
    std::string name = udev_model(interface);
    if (name.empty()) {
        name = text_of(device_property("Driver"));
    }
    // With driver e1000e on eth0 and no model known this gives "e1000e (eth0)"; with neither model
    // nor driver, just "eth0".
    value = name.empty() ? interface : name + " (" + interface + ")";
    return hr::ok;
}

// The servers come from DHCP only while the applied IPv4 method is automatic
// and automatic DNS is not ignored; a DHCP adapter can carry static DNS here.
hresult nm_adapter_object::dhcp_enabled(wmi_value& value) {
    // Asks for the connection as applied to the device, because the stored profile may have been
    // edited since without taking effect.
    bus_reply reply =
        bus.call(device_path, nm_device_interface, "GetAppliedConnection", {dbus_uint32(0)});
    if (failed(reply.status)) {
        return reply.status;
    }
    if (reply.values.empty() || reply.values[0].signature != "a{sa{sv}}") {
        return hr::wbem_e_failed;
    }
    // These defaults stand when the ipv4 group or a key in it is absent, so a connection that says
    // nothing counts as automatic.
    std::string method = "auto";
    bool ignore_auto_dns = false;
    if (const auto* ipv4 = dict_find(reply.values[0], "ipv4")) {
        if (const auto* found = dict_find(*ipv4, "method")) {
            method = unwrap_variant(*found).text;
        }
        if (const auto* found = dict_find(*ipv4, "ignore-auto-dns")) {
            ignore_auto_dns = unwrap_variant(*found).bits != 0;
        }
    }
    value = method == "auto" && !ignore_auto_dns;
    return hr::ok;
}

hresult nm_adapter_object::dns_servers(wmi_value& value) {
    const std::string ip4_config = text_of(device_property("Ip4Config"));
    // Without an IPv4 configuration there is no object to ask, which is a success with no servers.
    if (ip4_config.empty() || ip4_config == "/") {
        return hr::ok;
    }
    bus_reply reply =
        bus.get_property(ip4_config, "org.freedesktop.NetworkManager.IP4Config", "NameserverData");
    if (failed(reply.status)) {
        return reply.status;
    }
    std::vector<std::string> servers;
    for (const auto& entry : reply.values[0].items) {
        // An entry without an address is passed over, like an unreadable element.
        if (const auto* address = dict_find(entry, "address")) {
            servers.push_back(unwrap_variant(*address).text);
        }
    }
    // An empty list is not stored, so a configuration without servers looks the same to the caller
    // as no configuration at all.
    if (!servers.empty()) {
        value = std::move(servers);
    }
    return hr::ok;
}
