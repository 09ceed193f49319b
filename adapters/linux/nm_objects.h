#pragma once

#include "adapters/linux/nm_bus.h"
#include "adapters/linux/nm_wmi_backend.h"
#include "adapters/wmi.h"

#include <memory>
#include <string>
#include <vector>

// The backend's objects. Each holds a reference to its connection's bus, so
// it must be released before the connection is closed, as every owner does.

inline constexpr const char* nm_device_interface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* nm_devices_prefix = "/org/freedesktop/NetworkManager/Devices/";

// One NetworkManager device seen as a Win32_NetworkAdapterConfiguration
// instance. Reads what a property needs when it is first asked for.
class nm_adapter_object final : public wmi_class_object {
public:
    nm_adapter_object(nm_bus& connection, std::string path)
        : bus(connection), device_path(std::move(path)) {}

    hresult get(const std::string& name, wmi_value& value) override;
    hresult get_method(const std::string&, std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    hresult spawn_instance(std::unique_ptr<wmi_class_object>&) override {
        return hr::wbem_e_invalid_operation;
    }
    hresult put(const std::string&, const wmi_value&) override {
        return hr::wbem_e_invalid_operation;
    }

private:
    hresult load_device();
    hresult ip_enabled(wmi_value& value) const;
    hresult interface_index(wmi_value& value) const;
    hresult description(wmi_value& value) const;
    hresult dhcp_enabled(wmi_value& value);
    hresult dns_servers(wmi_value& value);
    std::string interface_name() const;
    const dbus_value* device_property(const char* name) const;

    nm_bus& bus;
    std::string device_path;
    bool loaded = false;
    hresult load_status = hr::ok;
    dbus_value device; // a{sv} of the Device interface
};

// Writes a DNS server list into the connection active on a device, persistently,
// and applies it. `servers` must already be checked IPv4 literals.
hresult write_device_dns(nm_bus& bus, std::uint32_t device_number,
                         const std::vector<std::uint32_t>& servers,
                         const nm_backend_options& options);
