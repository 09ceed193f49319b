#pragma once

#include "adapters/adapter_config.h"
#include "adapters/linux/dbus_value.h"
#include "adapters/linux/sd_bus_handles.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* nm_service = "org.freedesktop.NetworkManager";
inline constexpr const char* nm_manager_path = "/org/freedesktop/NetworkManager";
inline constexpr const char* nm_device_interface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* nm_connection_interface =
    "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr const char* nm_devices_prefix = "/org/freedesktop/NetworkManager/Devices/";
// NMDeviceState: the device is connected and carries traffic.
inline constexpr std::uint32_t nm_device_state_activated = 100;

struct bus_call_options {
    // Zero takes sd-bus's default (25 s).
    std::chrono::microseconds timeout{0};
    // Lets the service ask the user (polkit) before it answers.
    bool interactive = false;
    // The service asked; the network manager unless another is named.
    const char* destination = nm_service;
};

// The outcome of one method call: on success the reply's values, on failure
// the fault and what the bus said ("error.Name: message").
struct bus_reply {
    adapter_fault fault = adapter_fault::none;
    std::string error_name;
    std::string detail;
    std::vector<dbus_value> values;

    bool ok() const { return fault == adapter_fault::none; }
    // The call's failure as the outcome of `step`.
    adapter_outcome failure_at(const char* step) const {
        return adapter_outcome::failure(fault, step, detail);
    }
};

// A connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS where set), opened,
// used and closed on one thread, that talks to the network manager.
class nm_bus {
public:
    // Empty when the bus cannot be opened; `detail` then says why.
    static std::unique_ptr<nm_bus> open(std::string& detail);

    bus_reply call(const std::string& path, const char* interface, const char* member,
                   const std::vector<dbus_value>& arguments, bus_call_options options = {});
    // One property; the reply's single value is the property itself, unwrapped.
    bus_reply get_property(const std::string& path, const char* interface, const char* name);
    bus_reply get_all(const std::string& path, const char* interface);

    // Method calls sent so far.
    unsigned calls() const { return sent; }

private:
    explicit nm_bus(sd_bus_handle handle) : bus(std::move(handle)) {}

    sd_bus_handle bus;
    unsigned sent = 0;
};

// The fault a failed bus call stands for: refusals as access refused, unknown
// objects as a device gone, a missing manager as an unreachable bus, a
// missing answer as no answer.
adapter_fault fault_from_bus_error(int error_number, std::string_view error_name);
