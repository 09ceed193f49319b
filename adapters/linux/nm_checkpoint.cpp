#include "adapters/linux/nm_checkpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>

namespace {

constexpr std::uint32_t allow_overlapping = 0x08;
constexpr std::uint32_t rollback_result_ok = 0;
constexpr const char* checkpoint_interface = "org.freedesktop.NetworkManager.Checkpoint";

// NetworkManager 1.42 answers a checkpoint on a device that is already in one
// with InvalidArguments, "device 'eth0' is already included in checkpoint
// /org/freedesktop/NetworkManager/Checkpoint/3"; the same error name also
// covers arguments that are wrong in other ways.
bool already_held(const bus_reply& reply) {
    return reply.error_name == "org.freedesktop.NetworkManager.InvalidArguments" &&
           reply.detail.find("already included in checkpoint") != std::string::npos;
}

// A live writer marks the checkpoint it holds with an abstract unix socket
// named after it, bound until the write is kept or undone. The kernel drops
// the name with the process however it ends, SIGKILL included, so a name
// still bound means a run that is alive (in this process or another one in
// this network namespace) and will keep or undo its write itself; the
// daemon records no owner that could tell it.
sockaddr_un claim_address(const std::string& checkpoint, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "vantoro/nm-checkpoint" + checkpoint;
    const std::size_t size = std::min(name.size(), sizeof(address.sun_path) - 1);
    name.copy(address.sun_path + 1, size); // sun_path[0] stays 0: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// Binds the name; an invalid descriptor when it cannot (the write goes on
// unmarked: only a concurrent run could then mistake it for a left one).
file_descriptor claim_checkpoint(const std::string& checkpoint) {
    file_descriptor socket_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    const sockaddr_un address = claim_address(checkpoint, length);
    if (!socket_fd.valid() ||
        ::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return {};
    }
    return socket_fd;
}

bool claimed_by_a_live_writer(const std::string& checkpoint) {
    file_descriptor probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    const sockaddr_un address = claim_address(checkpoint, length);
    return probe.valid() &&
           ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 &&
           errno == EADDRINUSE;
}

// One checkpoint the daemon holds, as read now.
struct held_checkpoint {
    std::string path;
    std::vector<std::string> devices;
    std::uint32_t timer_s = 0; // 0: it never rolls back by itself
};

bool read_checkpoints(nm_bus& bus, std::vector<held_checkpoint>& out, std::string& why) {
    const bus_reply all = bus.get_property(nm_manager_path, nm_service, "Checkpoints");
    if (!all.ok()) {
        why = "Checkpoints: " + all.detail;
        return false;
    }
    for (const auto& item : all.values[0].items) {
        const bus_reply devices = bus.get_property(item.text, checkpoint_interface, "Devices");
        const bus_reply timer =
            bus.get_property(item.text, checkpoint_interface, "RollbackTimeout");
        if (!devices.ok() || !timer.ok()) {
            continue; // gone since the listing: its timer ran out or its owner ended it
        }
        held_checkpoint held{item.text, {}, static_cast<std::uint32_t>(timer.values[0].bits)};
        for (const auto& device : devices.values[0].items) {
            held.devices.push_back(device.text);
        }
        out.push_back(std::move(held));
    }
    return true;
}

// Puts checkpoint `path` back now. A device of it that reports a failure
// fails it; a checkpoint gone meanwhile (its timer ran out) counts as rolled
// back, since the daemon did just that.
bool rollback_call(nm_bus& bus, const std::string& path, std::string& why) {
    const bus_reply reply =
        bus.call(nm_manager_path, nm_service, "CheckpointRollback", {dbus_object_path(path)});
    if (!reply.ok()) {
        if (!bus.get_property(path, checkpoint_interface, "Devices").ok()) {
            return true;
        }
        why = "CheckpointRollback " + path + ": " + reply.detail;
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

} // namespace

bus_reply nm_checkpoint::create(std::uint32_t hold_s, std::uint32_t flags) {
    bus_reply reply = bus.call(
        nm_manager_path, nm_service, "CheckpointCreate",
        {dbus_array("o", {dbus_object_path(device)}), dbus_uint32(hold_s), dbus_uint32(flags)},
        {create_timeout, true});
    if (reply.ok() && (reply.values.size() != 1 || reply.values[0].type() != 'o')) {
        reply.fault = adapter_fault::failed;
        reply.detail = "unexpected reply";
    }
    if (reply.ok()) {
        path = reply.values[0].text;
        claim = claim_checkpoint(path);
        last_hold_s = hold_s;
        last_set = std::chrono::steady_clock::now();
    }
    return reply;
}

// The device is already in a checkpoint. The daemon records no owner: it may
// be a run of Vantoro that ended mid-write (the window closed during the
// check) or another tool's. Whoever holds it, a checkpoint with a running
// timer puts the device back to its snapshot when the timer runs out, and
// that would silently undo the write about to be made. The choices:
//  - write without a checkpoint: the old timer undoes this write later;
//  - DESTROY_ALL: drops the checkpoints of every other device as well, so an
//    unchecked write left there would stay for good;
//  - destroy it or switch its timer off: keeps whatever unchecked write the
//    ended run left, and a failed check of this write would then go back to
//    that instead of to the last setting known good;
//  - roll it back now: the devices end where the daemon was about to put them
//    anyway, only before this write instead of on top of it.
// It is rolled back. What a user can lose is a change that another tool would
// have confirmed in the time its timer had left; no state comes of it that the
// daemon would not have reached by itself. A checkpoint without a timer never
// undoes anything by itself: it stays, and ours overlaps it (when its owner
// rolls it back, the daemon drops ours with it, by that owner's choice).
bool nm_checkpoint::release_stale(bool& overlap, std::string& why) {
    std::vector<held_checkpoint> held;
    if (!read_checkpoints(bus, held, why)) {
        return false;
    }
    for (const auto& checkpoint : held) {
        if (std::find(checkpoint.devices.begin(), checkpoint.devices.end(), device) ==
            checkpoint.devices.end()) {
            continue;
        }
        if (checkpoint.timer_s == 0) {
            overlap = true;
            continue;
        }
        if (claimed_by_a_live_writer(checkpoint.path)) {
            why = "another write of this program is being checked on the device (" +
                  checkpoint.path + ")";
            return false;
        }
        if (!rollback_call(bus, checkpoint.path, why)) {
            return false;
        }
    }
    return true;
}

nm_checkpoint::taken nm_checkpoint::take(std::uint32_t hold_s, const std::function<void()>& settle,
                                         std::string& why) {
    bus_reply reply = create(hold_s, 0);
    if (reply.ok()) {
        return taken::fresh;
    }
    // A request that got no answer in time may still be carried out: a
    // checkpoint made after we gave up would hold the snapshot from before
    // our write and undo it when its timer runs out. Write nothing then.
    if (reply.fault == adapter_fault::no_answer) {
        why = reply.detail;
        return taken::held_elsewhere;
    }
    if (!already_held(reply)) {
        why = reply.detail;
        return taken::refused;
    }
    bool overlap = false;
    if (!release_stale(overlap, why)) {
        return taken::held_elsewhere;
    }
    settle();
    reply = create(hold_s, overlap ? allow_overlapping : 0);
    if (reply.ok()) {
        return taken::after_release;
    }
    why = reply.detail;
    return already_held(reply) || reply.fault == adapter_fault::no_answer ? taken::held_elsewhere
                                                                          : taken::refused;
}

bool nm_checkpoint::hold_for(std::uint32_t seconds) {
    if (path.empty()) {
        return false;
    }
    last_hold_s = seconds;
    last_set = std::chrono::steady_clock::now();
    return bus
        .call(nm_manager_path, nm_service, "CheckpointAdjustRollbackTimeout",
              {dbus_object_path(path), dbus_uint32(seconds)})
        .ok();
}

void nm_checkpoint::keep_holding(std::uint32_t seconds) {
    if (std::chrono::steady_clock::now() - last_set >=
        std::chrono::milliseconds(last_hold_s * 1000) / 3) {
        hold_for(seconds);
    }
}

bool nm_checkpoint::keep(std::string& why) {
    if (path.empty()) {
        return true;
    }
    const std::string checkpoint = std::exchange(path, {});
    // Marked until this call ends, whatever it finds.
    const file_descriptor mark = std::move(claim);
    const bus_reply destroyed =
        bus.call(nm_manager_path, nm_service, "CheckpointDestroy", {dbus_object_path(checkpoint)});
    if (destroyed.ok()) {
        return true;
    }
    if (!bus.get_property(checkpoint, checkpoint_interface, "Devices").ok()) {
        why = "the checkpoint was gone before the write was kept (its timer ran out, or another "
              "tool ended it)";
        return false;
    }
    why = "CheckpointDestroy: " + destroyed.detail +
          "; the manager will undo the write when the checkpoint expires";
    // Without the timer at least the daemon will not undo a kept write.
    return bus
        .call(nm_manager_path, nm_service, "CheckpointAdjustRollbackTimeout",
              {dbus_object_path(checkpoint), dbus_uint32(0)})
        .ok();
}

bool nm_checkpoint::roll_back(std::string& why) {
    if (path.empty()) {
        why = "no checkpoint";
        return false;
    }
    const bool rolled_back = rollback_call(bus, path, why);
    // One the daemon refused to roll back stays, for undo to destroy.
    if (rolled_back || !bus.get_property(path, checkpoint_interface, "Devices").ok()) {
        path.clear();
        claim = {};
    }
    return rolled_back;
}

bool roll_back_left_checkpoints(nm_bus& bus, std::vector<left_checkpoint>& out, std::string& why) {
    std::vector<held_checkpoint> held;
    if (!read_checkpoints(bus, held, why)) {
        return false;
    }
    for (auto& checkpoint : held) {
        if (checkpoint.timer_s == 0 || claimed_by_a_live_writer(checkpoint.path)) {
            continue;
        }
        left_checkpoint left{checkpoint.path, std::move(checkpoint.devices), false, {}};
        left.rolled_back = rollback_call(bus, left.path, left.why);
        out.push_back(std::move(left));
    }
    return true;
}
