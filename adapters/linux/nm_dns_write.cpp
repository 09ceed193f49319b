#include "adapters/linux/nm_adapter_config.h"
#include "adapters/linux/nm_settings.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::uint32_t update2_flag_to_disk = 0x1;
constexpr std::uint32_t rollback_result_ok = 0;
constexpr const char* unknown_method = "org.freedesktop.DBus.Error.UnknownMethod";

// A path the manager does not serve answers, depending on the manager, with
// an unknown object, method or interface, or invalid arguments.
bool no_such_object(const bus_reply& reply) {
    return reply.fault == adapter_fault::device_gone ||
           reply.error_name == "org.freedesktop.DBus.Error.UnknownMethod" ||
           reply.error_name == "org.freedesktop.DBus.Error.UnknownInterface" ||
           reply.error_name == "org.freedesktop.DBus.Error.InvalidArgs";
}

bus_reply read_path(nm_bus& bus, const std::string& path, const char* interface, const char* name) {
    bus_reply reply = bus.get_property(path, interface, name);
    if (reply.ok() && reply.values[0].type() != 'o') {
        reply.fault = adapter_fault::failed;
        reply.detail = std::string(name) + " is not an object path";
    }
    return reply;
}

// Stores the settings on disk (Update on managers without Update2). The whole
// map goes: the manager replaces a connection's settings with what it is
// sent, and keeps the stored secrets when none are sent.
bus_reply store(nm_bus& bus, const std::string& settings_path, const dbus_value& settings,
                const nm_config_options& options) {
    const bus_call_options write{options.write_timeout, true};
    bus_reply reply =
        bus.call(settings_path, nm_connection_interface, "Update2",
                 {settings, dbus_uint32(update2_flag_to_disk), dbus_array("{sv}")}, write);
    if (!reply.ok() && reply.error_name == unknown_method) {
        reply = bus.call(settings_path, nm_connection_interface, "Update", {settings}, write);
    }
    return reply;
}

bus_reply reapply(nm_bus& bus, const std::string& device_path, const nm_config_options& options) {
    return bus.call(device_path, nm_device_interface, "Reapply",
                    {dbus_array("{sa{sv}}"), dbus_uint64(0), dbus_uint32(0)},
                    {options.write_timeout, true});
}

// A checkpoint on the one device, or "" when the manager refuses one.
std::string create_checkpoint(nm_bus& bus, const std::string& device_path,
                              const nm_config_options& options) {
    bus_reply reply = bus.call(nm_manager_path, nm_service, "CheckpointCreate",
                               {dbus_array("o", {dbus_object_path(device_path)}),
                                dbus_uint32(options.rollback_timeout_s), dbus_uint32(0)},
                               {options.write_timeout, true});
    if (!reply.ok() || reply.values.size() != 1 || reply.values[0].type() != 'o') {
        return {};
    }
    return reply.values[0].text;
}

bool drop_checkpoint(nm_bus& bus, const std::string& checkpoint) {
    if (checkpoint.empty()) {
        return true;
    }
    if (bus.call(nm_manager_path, nm_service, "CheckpointDestroy", {dbus_object_path(checkpoint)})
            .ok()) {
        return true;
    }
    // Without the timer at least the manager will not undo a kept write.
    return bus
        .call(nm_manager_path, nm_service, "CheckpointAdjustRollbackTimeout",
              {dbus_object_path(checkpoint), dbus_uint32(0)})
        .ok();
}

// Every device of the checkpoint reported back as rolled back.
bool rolled_back(nm_bus& bus, const std::string& checkpoint, std::string& why) {
    bus_reply reply =
        bus.call(nm_manager_path, nm_service, "CheckpointRollback", {dbus_object_path(checkpoint)});
    if (!reply.ok()) {
        why = "CheckpointRollback: " + reply.detail;
        return false;
    }
    for (const auto& entry :
         reply.values.empty() ? std::vector<dbus_value>{} : reply.values[0].items) {
        if (entry.items.size() == 2 && entry.items[1].bits != rollback_result_ok) {
            why = "CheckpointRollback: " + entry.items[0].text + " reported " +
                  std::to_string(entry.items[1].bits);
            return false;
        }
    }
    return true;
}

enum class device_state { activated, left, gone };

// The device's state now; when it is not activated, `why` says how, for the log.
device_state read_state(nm_bus& bus, const nm_target& target, std::string& why) {
    const bus_reply state = bus.get_property(target.device_path, nm_device_interface, "State");
    if (!state.ok()) {
        why = no_such_object(state) ? "the device is gone" : state.detail;
        return no_such_object(state) ? device_state::gone : device_state::left;
    }
    if (state.values[0].bits != nm_device_state_activated) {
        why = "the device left the activated state (" + std::to_string(state.values[0].bits) + ")";
        return device_state::left;
    }
    return device_state::activated;
}

using live_clock = std::chrono::steady_clock;

// What the device showed when a wait for its live servers ended.
struct live_view {
    bool reached = false; // activated and the servers were as wanted
    device_state state = device_state::gone;
    std::string why; // when not activated
    std::vector<std::string> servers;
};

// Polls the device until it is activated and its live servers satisfy
// `want`, it is gone (a device path is never reused), or the deadline passes.
template <typename Want>
live_view wait_live(nm_bus& bus, const nm_target& target, live_clock::time_point deadline,
                    const Want& want) {
    live_view view;
    for (;;) {
        view.state = read_state(bus, target, view.why);
        view.servers = view.state == device_state::activated
                           ? nm_device_servers(bus, target.device_path)
                           : std::vector<std::string>{};
        view.reached = view.state == device_state::activated && want(view.servers);
        if (view.reached || view.state == device_state::gone || live_clock::now() >= deadline) {
            return view;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// After an undo the daemon may still be bringing the device back: wait,
// bounded, until it is activated and shows its old first server again (or,
// for a setting without servers, none), so that a failed switch is reported
// only once the old state is live.
void wait_until_restored(nm_bus& bus, const nm_target& target, const nm_config_options& options) {
    const auto before = current_dns(target.settings).servers;
    const bool expect_servers = shows_servers(target.settings);
    wait_live(bus, target, live_clock::now() + options.live_timeout,
              [&](const std::vector<std::string>& servers) {
                  // Servers expected but none static: any first server will do.
                  return servers.empty() != expect_servers &&
                         (before.empty() || servers.front() == before.front());
              });
}

// Takes a failed write back: through the checkpoint where there is one, else
// (or when the rollback fails) by storing the settings read before the write
// and, when the write had reached the live state, applying them.
void undo(nm_bus& bus, const nm_target& target, const std::string& checkpoint, bool live_changed,
          const nm_config_options& options, adapter_outcome& outcome) {
    std::string why;
    if (!checkpoint.empty() && rolled_back(bus, checkpoint, why)) {
        outcome.undone = true;
        if (live_changed) {
            wait_until_restored(bus, target, options);
        }
        return;
    }
    const bus_reply stored = store(bus, target.settings_path, target.settings, options);
    const bus_reply applied =
        stored.ok() && live_changed ? reapply(bus, target.device_path, options) : bus_reply{};
    // A device that is gone has no live state left to disagree with its profile.
    outcome.undone = stored.ok() && (applied.ok() || no_such_object(applied));
    if (applied.ok() && live_changed) {
        wait_until_restored(bus, target, options);
    }
    if (!outcome.undone) {
        why += why.empty() ? "" : "; ";
        why += stored.ok() ? "Reapply: " + applied.detail : "Update2: " + stored.detail;
        outcome.undo_failure = why;
    }
    drop_checkpoint(bus, checkpoint);
}

// Waits, bounded, until the device is activated and shows `server` first
// among its live servers (for automatic servers: any server; when no servers
// are expected: none), then asks `check` about that server, and finally makes
// sure the device is still there and activated. A link left without live
// servers fails the check unless none were expected.
adapter_outcome check_write(nm_bus& bus, const nm_target& target, const std::string& server,
                            bool expect_servers, const dns_check& check,
                            const nm_config_options& options) {
    adapter_outcome outcome = adapter_outcome::failure(adapter_fault::check_failed, "check", {});
    outcome.checked_server = server;
    // Automatic servers count once the device no longer shows the static
    // first server being replaced.
    const auto static_servers = current_dns(target.settings).servers;
    const std::string replaced = static_servers.empty() ? std::string() : static_servers.front();
    const live_view view =
        wait_live(bus, target, live_clock::now() + options.live_timeout,
                  [&](const std::vector<std::string>& servers) {
                      if (!expect_servers) {
                          return servers.empty();
                      }
                      return !servers.empty() && (server.empty() ? servers.front() != replaced
                                                                 : servers.front() == server);
                  });
    if (view.state != device_state::activated) {
        outcome.detail = view.why;
        return outcome;
    }
    if (!view.reached) {
        outcome.detail = "the new servers did not become live (live:";
        for (const auto& seen : view.servers) {
            outcome.detail += " " + seen;
        }
        outcome.detail += ")";
        return outcome;
    }
    if (expect_servers) {
        outcome.checked_server = view.servers.front();
    }
    if (!outcome.checked_server.empty() && check && !check(outcome.checked_server)) {
        outcome.detail = "the server did not answer";
        return outcome;
    }
    if (read_state(bus, target, outcome.detail) != device_state::activated) {
        return outcome;
    }
    outcome.fault = adapter_fault::none;
    outcome.detail.clear();
    return outcome;
}

} // namespace

adapter_outcome find_nm_target(nm_bus& bus, std::uint32_t key, nm_target& target) {
    target.device_path = nm_devices_prefix + std::to_string(key);
    bus_reply active = read_path(bus, target.device_path, nm_device_interface, "ActiveConnection");
    if (!active.ok()) {
        auto outcome = active.failure_at("ActiveConnection");
        if (no_such_object(active)) {
            outcome.fault = adapter_fault::device_gone;
        }
        return outcome;
    }
    if (active.values[0].text.empty() || active.values[0].text == "/") {
        return adapter_outcome::failure(adapter_fault::not_connected, "ActiveConnection",
                                        target.device_path);
    }
    bus_reply connection =
        read_path(bus, active.values[0].text, "org.freedesktop.NetworkManager.Connection.Active",
                  "Connection");
    if (!connection.ok()) {
        return connection.failure_at("Connection");
    }
    target.settings_path = connection.values[0].text;
    bus_reply current = bus.call(target.settings_path, nm_connection_interface, "GetSettings", {});
    if (!current.ok()) {
        return current.failure_at("GetSettings");
    }
    if (current.values.size() != 1 || current.values[0].signature != "a{sa{sv}}") {
        return adapter_outcome::failure(adapter_fault::failed, "GetSettings", "unexpected reply");
    }
    target.settings = std::move(current.values[0]);
    return {};
}

adapter_outcome guarded_write(nm_bus& bus, const nm_target& target, const dbus_value& changed,
                              const std::string& server, bool expect_servers,
                              const dns_check& check, const nm_config_options& options) {
    const std::string checkpoint = create_checkpoint(bus, target.device_path, options);
    const bool without_checkpoint = checkpoint.empty();
    adapter_outcome outcome;
    if (const bus_reply stored = store(bus, target.settings_path, changed, options); !stored.ok()) {
        outcome = stored.failure_at("Update2");
        if (stored.fault == adapter_fault::no_answer) {
            // The manager may still store the write after the call gave up.
            undo(bus, target, checkpoint, false, options, outcome);
        } else {
            // Nothing was written.
            drop_checkpoint(bus, checkpoint);
        }
    } else if (const bus_reply applied = reapply(bus, target.device_path, options); !applied.ok()) {
        // The profile must not stay ahead of the live state.
        outcome = applied.failure_at("Reapply");
        undo(bus, target, checkpoint, false, options, outcome);
    } else if (outcome = check_write(bus, target, server, expect_servers, check, options);
               !outcome.ok()) {
        undo(bus, target, checkpoint, true, options, outcome);
    } else if (!drop_checkpoint(bus, checkpoint)) {
        outcome =
            adapter_outcome::failure(adapter_fault::failed, "CheckpointDestroy",
                                     "the manager will undo the write when the checkpoint expires");
    }
    outcome.without_checkpoint = without_checkpoint;
    return outcome;
}
