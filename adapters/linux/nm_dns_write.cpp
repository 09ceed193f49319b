#include "adapters/linux/nm_adapter_config.h"
#include "adapters/linux/nm_checkpoint.h"
#include "adapters/linux/nm_settings.h"
#include "core/server_address.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr std::uint32_t update2_flag_to_disk = 0x1;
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

// Brings the device's connection up again from its stored profile: a fresh
// DHCP exchange on an automatic link.
bus_reply reactivate(nm_bus& bus, const nm_target& target, const nm_config_options& options) {
    return bus.call(nm_manager_path, nm_service, "ActivateConnection",
                    {dbus_object_path(target.settings_path), dbus_object_path(target.device_path),
                     dbus_object_path("/")},
                    {options.write_timeout, true});
}

// The checkpoint's timer around a call that may wait for a password: the
// longest such a call may take, and then the check.
std::uint32_t prompt_hold_s(const nm_config_options& options) {
    const auto call_s = std::chrono::ceil<std::chrono::seconds>(options.write_timeout).count();
    return static_cast<std::uint32_t>(call_s) + options.check_hold_s;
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

check_miss missed(device_state state) {
    return state == device_state::gone ? check_miss::device_gone : check_miss::device_left;
}

using live_clock = std::chrono::steady_clock;

// What the device showed when a wait for its live servers ended.
struct live_view {
    bool reached = false; // activated and the servers were as wanted
    device_state state = device_state::gone;
    std::string why; // when not activated
    std::vector<std::string> servers;
    std::vector<std::string> servers6;
};

// Judges the live servers, IPv4 and IPv6.
using server_test =
    std::function<bool(const std::vector<std::string>&, const std::vector<std::string>&)>;

// Polls the device until it is activated and its live servers satisfy
// `want`, it is gone (a device path is never reused), or the deadline passes.
// `each_round` runs before every look (it keeps a checkpoint held).
live_view wait_live(nm_bus& bus, const nm_target& target, live_clock::time_point deadline,
                    const server_test& want, const std::function<void()>& each_round = {}) {
    live_view view;
    for (;;) {
        if (each_round) {
            each_round();
        }
        view.state = read_state(bus, target, view.why);
        const bool activated = view.state == device_state::activated;
        view.servers =
            activated ? nm_device_servers(bus, target.device_path) : std::vector<std::string>{};
        view.servers6 =
            activated ? nm_device_servers6(bus, target.device_path) : std::vector<std::string>{};
        view.reached = activated && want(view.servers, view.servers6);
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
    auto before = current_dns(target.settings).servers;
    for (auto& server : before) {
        server = server_address(server);
    }
    const bool expect_servers = shows_servers(target.settings);
    wait_live(bus, target, live_clock::now() + options.live_timeout,
              [&](const std::vector<std::string>& servers, const std::vector<std::string>&) {
                  // Servers expected but none static: any first server will do.
                  return servers.empty() != expect_servers &&
                         (before.empty() || servers.front() == before.front());
              });
}

// Takes a failed write back: through the checkpoint where there is one, else
// (or when the rollback fails) by storing the settings read before the write
// and, when the write had reached the live state, applying them.
void undo(nm_bus& bus, const nm_target& target, nm_checkpoint& checkpoint, bool live_changed,
          const nm_config_options& options, adapter_outcome& outcome) {
    std::string why;
    if (checkpoint.held() && checkpoint.roll_back(why)) {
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
    std::string ignored;
    checkpoint.keep(ignored);
}

std::string live_list(const std::vector<std::string>& servers,
                      const std::vector<std::string>& servers6) {
    std::string text = "(live:";
    for (const auto& seen : servers) {
        text += " " + seen;
    }
    if (!servers6.empty()) {
        text += ";";
        for (const auto& seen : servers6) {
            text += " " + seen;
        }
    }
    return text + ")";
}

// Waits, bounded, until the device is activated and shows the plan's server
// first among its live servers (for automatic servers: any server but the
// static one replaced; when no servers are expected: none), then asks `check`
// about that server, and finally makes sure the device is still there and
// activated. A link left without live servers fails the check unless none
// were expected; a link that takes servers from DHCP or a router's
// advertisements is first activated again. A restore fails only
// on the device: servers that do not show or answer are noted (kept_silent).
// The checkpoint's timer is kept short and pushed on all along.
adapter_outcome check_write(nm_bus& bus, const nm_target& target, const nm_write_plan& plan,
                            const dns_check& check, const nm_config_options& options,
                            nm_checkpoint& checkpoint) {
    adapter_outcome outcome = adapter_outcome::failure(adapter_fault::check_failed, "check", {});
    outcome.checked_server = plan.server;
    // Automatic servers count once the device no longer shows the static
    // first server being replaced.
    const auto static_servers = current_dns(target.settings).servers;
    const std::string replaced =
        static_servers.empty() ? std::string() : server_address(static_servers.front());
    const server_test want = [&](const std::vector<std::string>& servers,
                                 const std::vector<std::string>& servers6) {
        if (plan.exact) {
            return (plan.ipv4_as_is || same_servers(without_repeats(servers), plan.exact4)) &&
                   same_servers(without_repeats(servers6), plan.exact6);
        }
        if (!plan.expect_servers) {
            return servers.empty();
        }
        return !servers.empty() &&
               (plan.server.empty() ? !same_address(servers.front(), replaced)
                                    : same_address(servers.front(), plan.server));
    };
    const auto hold = [&] { checkpoint.keep_holding(options.check_hold_s); };
    // Servers that come from the link, of either family.
    const bool automatic = automatic_method(plan.changed) || automatic_method6(plan.changed);
    live_view view =
        wait_live(bus, target,
                  live_clock::now() + (automatic ? options.reactivate_after : options.live_timeout),
                  want, hold);
    std::string reactivation;
    if (automatic && !view.reached && view.state != device_state::gone) {
        // NetworkManager 1.42 restarts DHCP on a Reapply that changes the IPv4
        // setting, and at times never takes the new lease in: the link then
        // keeps no servers, or stale ones. And a Reapply that leaves a link
        // without IPv6 servers of its own, the router's ignored, keeps the
        // servers of the router's advertisements in force. Activating the
        // connection again, still under the checkpoint, takes a fresh lease
        // and hears the router anew with the new setting.
        checkpoint.hold_for(prompt_hold_s(options));
        const bus_reply activated = reactivate(bus, target, options);
        checkpoint.hold_for(options.check_hold_s);
        if (activated.ok()) {
            view = wait_live(bus, target, live_clock::now() + options.live_timeout, want, hold);
        } else {
            reactivation = "; ActivateConnection: " + activated.detail;
        }
    }
    if (view.state != device_state::activated) {
        outcome.miss = missed(view.state);
        outcome.detail = view.why + reactivation;
        return outcome;
    }
    bool answered = view.reached;
    if (!view.reached && !plan.keep_when_silent) {
        outcome.miss = check_miss::servers_not_live;
        outcome.detail = "the new servers did not become live " +
                         live_list(view.servers, view.servers6) + reactivation;
        return outcome;
    }
    if (view.reached && plan.expect_servers) {
        outcome.checked_server = plan.ipv4_as_is ? view.servers6.front() : view.servers.front();
    }
    if (view.reached && !outcome.checked_server.empty() && check) {
        // The whole timer for the one call that may take longest.
        checkpoint.hold_for(options.check_hold_s);
        answered = check(outcome.checked_server);
        if (!answered && !plan.keep_when_silent) {
            outcome.miss = check_miss::server_silent;
            outcome.detail = "the server did not answer";
            return outcome;
        }
    }
    if (const auto state = read_state(bus, target, outcome.detail);
        state != device_state::activated) {
        outcome.miss = missed(state);
        return outcome;
    }
    outcome.fault = adapter_fault::none;
    outcome.detail.clear();
    outcome.kept_silent = !answered && plan.expect_servers;
    return outcome;
}

// Stores and applies the plan, checks it, and keeps it or takes it back.
adapter_outcome write_and_check(nm_bus& bus, const nm_target& target, const nm_write_plan& plan,
                                const dns_check& check, const nm_config_options& options,
                                nm_checkpoint& checkpoint) {
    adapter_outcome outcome;
    if (const bus_reply stored = store(bus, target.settings_path, plan.changed, options);
        !stored.ok()) {
        outcome = stored.failure_at("Update2");
        if (stored.fault == adapter_fault::no_answer) {
            // The manager may still store the write after the call gave up.
            undo(bus, target, checkpoint, false, options, outcome);
        } else {
            // Nothing was written.
            std::string ignored;
            checkpoint.keep(ignored);
        }
        return outcome;
    }
    checkpoint.hold_for(prompt_hold_s(options));
    if (const bus_reply applied = reapply(bus, target.device_path, options); !applied.ok()) {
        // The profile must not stay ahead of the live state.
        outcome = applied.failure_at("Reapply");
        undo(bus, target, checkpoint, false, options, outcome);
        return outcome;
    }
    checkpoint.hold_for(options.check_hold_s);
    outcome = check_write(bus, target, plan, check, options, checkpoint);
    if (!outcome.ok()) {
        undo(bus, target, checkpoint, true, options, outcome);
        return outcome;
    }
    if (std::string why; !checkpoint.keep(why)) {
        outcome = adapter_outcome::failure(adapter_fault::failed, "CheckpointDestroy", why);
    }
    return outcome;
}

} // namespace

bool same_servers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const std::string& x, const std::string& y) { return same_address(x, y); });
}

std::vector<std::string> without_repeats(const std::vector<std::string>& servers) {
    std::vector<std::string> unique;
    for (const auto& server : servers) {
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const std::string& kept) { return same_address(kept, server); })) {
            unique.push_back(server);
        }
    }
    return unique;
}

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

adapter_outcome guarded_write(nm_bus& bus, std::uint32_t key, const nm_planner& plan_write,
                              const dns_check& check, const nm_config_options& options) {
    nm_target target;
    nm_write_plan plan;
    adapter_outcome outcome = find_nm_target(bus, key, target);
    if (!outcome.ok() || !plan_write(target, plan, outcome)) {
        return outcome;
    }
    nm_checkpoint checkpoint(bus, target.device_path, options.write_timeout);
    // A left checkpoint rolled back may take the device down and up again.
    const auto settle = [&] {
        wait_live(
            bus, target, live_clock::now() + options.live_timeout,
            [](const std::vector<std::string>&, const std::vector<std::string>&) { return true; });
    };
    std::string why;
    switch (checkpoint.take(prompt_hold_s(options), settle, why)) {
    case nm_checkpoint::taken::fresh:
        break;
    case nm_checkpoint::taken::refused:
        outcome.without_checkpoint = true;
        break;
    case nm_checkpoint::taken::held_elsewhere:
        return adapter_outcome::failure(adapter_fault::failed, "CheckpointCreate", why);
    case nm_checkpoint::taken::after_release: {
        // The device went back to what the left checkpoint had kept: plan
        // from what it has now.
        target = {};
        plan = {};
        outcome = find_nm_target(bus, key, target);
        if (!outcome.ok() || !plan_write(target, plan, outcome)) {
            std::string ignored;
            checkpoint.keep(ignored);
            return outcome;
        }
        break;
    }
    }
    const bool without_checkpoint = outcome.without_checkpoint;
    outcome = write_and_check(bus, target, plan, check, options, checkpoint);
    outcome.without_checkpoint = without_checkpoint;
    return outcome;
}
