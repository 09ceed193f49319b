#pragma once

#include "adapters/linux/nm_bus.h"
#include "core/file_descriptor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// NetworkManager's checkpoint on the one device a write changes: a snapshot
// that the daemon puts back by itself when the rollback timer runs out, so
// that a writer which dies half-way never leaves an unchecked write behind.
// The timer is kept short and pushed on while the writer is alive. Used on
// the writing thread with the bus of the one operation.
class nm_checkpoint {
public:
    enum class taken {
        fresh,          // ours, on the device as it was read
        after_release,  // ours, after checkpoints left on the device were rolled
                        // back: the device must be read again
        refused,        // the daemon will not give one (polkit); write without
        held_elsewhere, // another checkpoint holds the device and stays, or the
                        // request got no answer and one may yet be made: write nothing
    };

    nm_checkpoint(nm_bus& on, std::string device_path, std::chrono::microseconds create_within)
        : bus(on), device(std::move(device_path)), create_timeout(create_within) {}

    // Creates the checkpoint with a timer of `hold_s` seconds. When the device
    // is already in a checkpoint with a running timer, that one is rolled back
    // first (the .cpp says why), and `settle` runs before ours is taken, so
    // that ours keeps the device once it is back up. `why` says what the
    // daemon answered when the result is refused or held_elsewhere.
    taken take(std::uint32_t hold_s, const std::function<void()>& settle, std::string& why);

    bool held() const { return !path.empty(); }

    // Sets the daemon's timer to `seconds` from now.
    bool hold_for(std::uint32_t seconds);
    // The same, but only once a third of the last hold has passed: cheap
    // enough to call on every round of a wait.
    void keep_holding(std::uint32_t seconds);

    // Forgets the snapshot, so that the write stays. True without a checkpoint.
    bool keep(std::string& why);
    // Puts the snapshot back now; false (with `why`) when the daemon will not
    // or a device of it reports a failure.
    bool roll_back(std::string& why);

private:
    bus_reply create(std::uint32_t hold_s, std::uint32_t flags);
    bool release_stale(bool& overlap, std::string& why);

    nm_bus& bus;
    std::string device;
    // The creation may wait for a password; the other calls never prompt.
    std::chrono::microseconds create_timeout;
    std::string path;
    // This writer's mark on its checkpoint, for as long as it holds it (the
    // .cpp says how other runs see it).
    file_descriptor claim;
    std::uint32_t last_hold_s = 0;
    std::chrono::steady_clock::time_point last_set{};
};

// A checkpoint with a running timer that the daemon was about to roll back by
// itself: left by a run that ended mid-write, or another tool's.
struct left_checkpoint {
    std::string path;
    std::vector<std::string> devices; // object paths
    bool rolled_back = false;
    std::string why; // when it was not rolled back
};

// Rolls back now every checkpoint whose timer runs, so that what is read or
// written next is what stays: left alone, each would put its devices back
// under the next run's feet. Checkpoints without a timer stay, and so do
// those a live writer of this program holds (it keeps or undoes its own
// write). Appends each one rolled back or refused to `out`; false (with
// `why`) when the checkpoints cannot be read.
bool roll_back_left_checkpoints(nm_bus& bus, std::vector<left_checkpoint>& out, std::string& why);
