#pragma once

#include "adapters/hresult.h"
#include "adapters/linux/dbus_value.h"
#include "adapters/linux/sd_bus_handles.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* nm_service = "org.freedesktop.NetworkManager";

struct bus_call_options {
    // Zero takes sd-bus's default (25 s).
    std::chrono::microseconds timeout{0};
    // Lets the service ask the user (polkit) before it answers.
    bool interactive = false;
};

// The outcome of one method call: on success the reply's values, on failure
// the mapped status and the error's D-Bus name.
struct bus_reply {
    hresult status = hr::ok;
    std::string error_name;
    std::vector<dbus_value> values;
};

// A connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS where set), opened,
// used and closed on one thread, that talks to the network manager.
class nm_bus {
public:
    // `call_counter`, when given, counts every method call sent.
    static hresult open(std::unique_ptr<nm_bus>& bus, std::atomic<unsigned>* call_counter);

    bus_reply call(const std::string& path, const char* interface, const char* member,
                   const std::vector<dbus_value>& arguments, bus_call_options options = {});
    // One property; the reply's single value is the property itself, unwrapped.
    bus_reply get_property(const std::string& path, const char* interface, const char* name);
    bus_reply get_all(const std::string& path, const char* interface);

private:
    nm_bus(sd_bus_handle handle, std::atomic<unsigned>* counter)
        : bus(std::move(handle)), call_counter(counter) {}

    sd_bus_handle bus;
    std::atomic<unsigned>* call_counter;
};

// The status that a failed bus call reports: refusals as access denied,
// unknown objects as not found, bad arguments as invalid parameter and a
// missing answer as a time-out.
hresult hresult_from_bus_error(int error_number, std::string_view error_name);
