#pragma once

#include "adapters/adapter_config.h"
#include "adapters/linux/nm_bus.h"
#include "core/settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct nm_config_options {
    // How long a write may wait for its answer; long, because the network
    // manager may first ask the user for a password.
    std::chrono::microseconds write_timeout = std::chrono::minutes(2);
    // The manager's rollback timer while a write is checked, pushed on as the
    // check goes: when Vantoro dies mid-check (the window closed) the manager
    // undoes the unchecked write this many seconds later. It must outlast the
    // longest single step of the check, one call of the dns_check. Around a
    // call that may wait for a password the timer covers write_timeout too.
    std::uint32_t check_hold_s = 10;
    // How long a write may take to show in the device's live servers (a DHCP
    // link renews its lease after a Reapply) before it counts as failed.
    std::chrono::milliseconds live_timeout = std::chrono::seconds(10);
    // How long the live servers of a DHCP link may lag behind its profile
    // after a Reapply before the connection is activated again.
    std::chrono::milliseconds reactivate_after = std::chrono::seconds(3);
    // The name the system resolver is asked for after a write over TLS.
    std::string test_domain = settings::built_in_test_domain;
};

// The adapters as NetworkManager's D-Bus API shows them. Every call opens its
// own system-bus connection, used and closed on the calling thread, so one
// object may serve every worker thread.
class nm_adapter_config final : public adapter_config {
public:
    explicit nm_adapter_config(nm_config_options chosen = {}) : options(chosen) {}

    adapter_outcome settle_left_changes(std::vector<left_change>& out) override;
    adapter_outcome list_adapters(std::vector<adapter_info>& out) override;
    adapter_outcome write_dns(std::uint32_t key, const dns_assignment& servers,
                              const dns_check& check) override;
    adapter_outcome restore_dns(std::uint32_t key, const dns_check& check,
                                bool& was_changed) override;
    adapter_outcome dns_mode(std::string& mode) override;

    // Method calls sent on the bus by this object so far.
    unsigned bus_calls() const { return calls.load(std::memory_order_relaxed); }

private:
    nm_config_options options;
    std::atomic<unsigned> calls{0};
};

// Reads every device the manager lists and appends those that carry IPv4
// traffic under its control, each with the counters of its interface (sysfs,
// through sd-device).
adapter_outcome list_nm_adapters(nm_bus& bus, std::vector<adapter_info>& out);

// The DNS servers a device uses now, IPv4 and IPv6; empty when there are
// none or they cannot be read.
std::vector<std::string> nm_device_servers(nm_bus& bus, const std::string& device_path);
std::vector<std::string> nm_device_servers6(nm_bus& bus, const std::string& device_path);

// The connection a device runs, as read before a write.
struct nm_target {
    std::string device_path;
    std::string settings_path;
    dbus_value settings; // a{sa{sv}}, everything GetSettings gave
};

// Finds the active connection of device `key` and reads its settings.
adapter_outcome find_nm_target(nm_bus& bus, std::uint32_t key, nm_target& target);

// What one write puts in place, and how it is judged.
struct nm_write_plan {
    dbus_value changed; // the whole settings to store
    // The server asked about after the write; "" for the first one the
    // device shows (automatic servers).
    std::string server;
    // Without servers the device must show none, and nothing is asked.
    bool expect_servers = true;
    // A switch: the device must show exactly these servers of each family
    // (repeats aside) and no others, the router's least of all.
    bool exact = false;
    std::vector<std::string> exact4;
    std::vector<std::string> exact6;
    // Only the IPv6 side was written: the IPv4 servers the device shows are
    // whatever they were, and the IPv6 first server is the one asked.
    bool ipv4_as_is = false;
    // A restore: the user's own setting stays even when its servers do not
    // answer now (outcome.kept_silent); only a device that fails to activate
    // undoes it.
    bool keep_when_silent = false;
};

// The servers in order of first appearance, each address once however it
// is spelt.
std::vector<std::string> without_repeats(const std::vector<std::string>& servers);
// The same addresses in the same order, each compared as an address.
bool same_servers(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Makes the plan from the connection as read. False when there is nothing to
// write; `outcome` then says why, or is a success.
using nm_planner = std::function<bool(const nm_target&, nm_write_plan&, adapter_outcome&)>;

// Finds device `key`'s connection, plans the write from it and writes and
// applies it under a checkpoint on the device, then checks that the device is
// still activated and that the planned server answers `check`. Keeps the
// write or undoes it. A checkpoint left on the device with a running timer is
// rolled back first, and the device read and planned again, so that it can
// never undo this write later.
adapter_outcome guarded_write(nm_bus& bus, std::uint32_t key, const nm_planner& plan_write,
                              const dns_check& check, const nm_config_options& options);
