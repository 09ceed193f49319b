#pragma once

#include "adapters/adapter_config.h"
#include "adapters/linux/nm_bus.h"

#include <atomic>
#include <chrono>
#include <cstdint>

struct nm_config_options {
    // How long a write may wait for its answer; long, because the network
    // manager may first ask the user for a password.
    std::chrono::microseconds write_timeout = std::chrono::minutes(2);
    // After this many seconds the manager itself undoes a write whose
    // checkpoint was neither kept nor rolled back (Vantoro died half-way).
    // It must outlast a password prompt and the check.
    std::uint32_t rollback_timeout_s = 300;
    // How long a write may take to show in the device's live servers (a DHCP
    // link renews its lease after a Reapply) before it counts as failed.
    std::chrono::milliseconds live_timeout = std::chrono::seconds(10);
};

// The adapters as NetworkManager's D-Bus API shows them. Every call opens its
// own system-bus connection, used and closed on the calling thread, so one
// object may serve every worker thread.
class nm_adapter_config final : public adapter_config {
public:
    explicit nm_adapter_config(nm_config_options chosen = {}) : options(chosen) {}

    adapter_outcome list_adapters(std::vector<adapter_info>& out,
                                  interface_traffic_table& traffic) override;
    adapter_outcome write_dns(std::uint32_t key, const std::string& primary,
                              const std::string& secondary, const dns_check& check) override;
    adapter_outcome restore_dns(std::uint32_t key, const dns_check& check,
                                bool& was_changed) override;

    // Method calls sent on the bus by this object so far.
    unsigned bus_calls() const { return calls.load(std::memory_order_relaxed); }

private:
    nm_config_options options;
    std::atomic<unsigned> calls{0};
};

// Reads every device the manager lists and appends those that carry IPv4
// traffic under its control, with the counters of their interfaces (sysfs,
// through sd-device).
adapter_outcome list_nm_adapters(nm_bus& bus, std::vector<adapter_info>& out,
                                 interface_traffic_table& traffic);

// The DNS servers a device uses now; empty when there are none or they
// cannot be read.
std::vector<std::string> nm_device_servers(nm_bus& bus, const std::string& device_path);

// The connection a device runs, as read before a write.
struct nm_target {
    std::string device_path;
    std::string settings_path;
    dbus_value settings; // a{sa{sv}}, everything GetSettings gave
};

// Finds the active connection of device `key` and reads its settings.
adapter_outcome find_nm_target(nm_bus& bus, std::uint32_t key, nm_target& target);

// Writes `changed` over the target's settings and applies it under a
// checkpoint on the device, then checks that the device is still activated
// and that `server` (when not empty; otherwise the first server the device
// shows after the write) answers `check`. Keeps the write or undoes it.
// Without `expect_servers` the device must show no live servers and nothing
// is checked: a setting without servers of its own is being put back.
adapter_outcome guarded_write(nm_bus& bus, const nm_target& target, const dbus_value& changed,
                              const std::string& server, bool expect_servers,
                              const dns_check& check, const nm_config_options& options);
