#pragma once

#include <chrono>
#include <string>
#include <vector>

// What a test program sees when testing/nm_real/nm-real runs it: Debian's real
// NetworkManager on a private bus, in namespaces of the harness's own, with
// the links of its links file connected. Tests call these only from the test
// thread.
namespace nm_real {

// Empty inside the harness; otherwise why not, for the test to skip with.
std::string unavailable();
// Whether the daemon lets only root change anything (harness's --auth root-only).
bool root_only();

struct program_output {
    int status = -1; // the exit status, or -1 when it did not end normally
    std::string output;
    std::string errors;
};
// Runs a program (absolute path, no shell) and waits for it, bounded.
program_output run(const std::vector<std::string>& argv);
// Runs a program as the unprivileged user nobody.
program_output run_as_nobody(const std::vector<std::string>& argv);

// One field of `nmcli -g FIELD device show INTERFACE`, as nmcli prints it
// (servers as "A | B"), without the trailing newline; empty when there is none.
std::string device_field(const std::string& interface, const std::string& field);
// Polls device_field until it reads `expected` or `within` passes; returns
// the last value read. The daemon applies a Reapply on a DHCP link a moment
// after the call returns.
std::string await_device_field(const std::string& interface, const std::string& field,
                               const std::string& expected,
                               std::chrono::seconds within = std::chrono::seconds(10));
// The keyfile of a profile, read as the daemon left it on disk.
std::string profile_text(const std::string& profile);
// Its permission bits.
unsigned profile_mode(const std::string& profile);
// Stops the daemon and starts it again; true once every link is connected.
bool restart();
// Sends `frames` broadcast frames out of the peer of `interface`, so that the
// kernel counts them as received on `interface`.
bool push_frames(const std::string& interface, int frames);

} // namespace nm_real
