/*
 * Drives a NetworkManager under test by running nmcli and other programs as child processes, and
 * by reading its keyfiles straight from disk. What it knows of its surroundings comes from
 * environment variables, read again on each call, so a test asks unavailable() before anything
 * that builds a path from them. The device and unprivileged calls go through run(), and
 * await_device_field() polls device_field(); push_frames() opens a raw socket itself.
 */
#include "testing/nm_real_fixture.h"

#include "testing/child_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nm_real {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the callers.
    return value != nullptr ? value : "";
}

std::string profile_path(const std::string& profile) {
    return variable("VANTORO_NM_PROFILES") + "/" + profile + ".nmconnection";
}

} // namespace

std::string unavailable() {
    if (variable("VANTORO_NM_DIR").empty() || variable("DBUS_SYSTEM_BUS_ADDRESS").empty()) {
        return "not inside testing/nm_real/nm-real (run through ctest -L nm)";
    }
    return {};
}

bool root_only() {
    return variable("VANTORO_NM_AUTH") == "root-only";
}

program_output run(const std::vector<std::string>& argv) {
    program_output result;
    child_process child(argv);
    // A bound well above what any call here takes, so that a hang fails the
    // test instead of blocking it.
    constexpr auto bound = std::chrono::seconds(60);
    // The bound is given to each read and once more to wait(), so it limits a silence rather than
    // the whole run: a program that keeps printing may take longer than 60 seconds.
    while (auto line = child.read_output_line(bound)) {
        result.output += *line + "\n";
    }
    const auto status = child.wait(bound);
    result.errors = child.error_output();
    // A wait that timed out or a death by signal leaves the status at -1.
    if (status && WIFEXITED(*status)) {
        result.status = WEXITSTATUS(*status);
    }
    return result;
}

program_output run_as_nobody(const std::vector<std::string>& argv) {
    // Clearing the groups matters because a change of user alone would keep root's supplementary
    // groups. The "--" ends setpriv's own options, so flags in argv reach the program.
    std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return run(command);
}

std::string device_field(const std::string& interface, const std::string& field) {
    auto text = run({"/usr/bin/nmcli", "-g", field, "device", "show", interface}).output;
    // run() ends each line with a newline, which would make every comparison with an expected
    // value fail.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string await_device_field(const std::string& interface, const std::string& field,
                               const std::string& expected, std::chrono::seconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        auto value = device_field(interface, field);
        // The value is read before the clock is looked at, so even a zero `within` gives one read,
        // and a timeout returns the last value for the test to show.
        if (value == expected || std::chrono::steady_clock::now() > until) {
            return value;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string profile_text(const std::string& profile) {
    std::ifstream file(profile_path(profile));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

unsigned profile_mode(const std::string& profile) {
    struct stat status {};
    if (::stat(profile_path(profile).c_str(), &status) != 0) {
        // Zero stands for a file that cannot be examined.
        return 0;
    }
    // Drops the file type bits: 0100600 for a regular file becomes 0600.
    return status.st_mode & 07777;
}

bool restart() {
    return run({"/bin/bash", variable("VANTORO_NM_RESTART")}).status == 0;
}

bool push_frames(const std::string& interface, int frames) {
    // An interface name holds at most 15 characters, so 13 are kept to leave room for "-p"; "eth0"
    // gives "eth0-p".
    const std::string peer = interface.substr(0, 13) + "-p";
    // Protocol 0 makes this socket send only; it receives no packets.
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = static_cast<int>(::if_nametoindex(peer.c_str()));
    // Index 0 means there is no such interface. It must not reach bind, where 0 stands for any
    // interface.
    bool sent = address.sll_ifindex != 0 &&
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Broadcast frames of the local experimental EtherType: the kernel counts
    // them on the receiving side and then drops them.
    unsigned char frame[1014] = {};
    // 6 bytes of destination, 6 of source and 2 of EtherType, then 1000 zero bytes of payload,
    // make the 1014.
    std::memset(frame, 0xff, 6);
    const unsigned char source[6] = {0x02, 0, 0, 0, 0, 0x4e};
    std::memcpy(frame + 6, source, sizeof source);
    frame[12] = 0x88;
    frame[13] = 0xb5;
    for (int i = 0; sent && i < frames; ++i) {
        // The first failed or short send ends the loop, so true means that all the frames went
        // out.
        sent = ::send(fd, frame, sizeof frame, 0) == static_cast<ssize_t>(sizeof frame);
    }
    ::close(fd);
    return sent;
}

} // namespace nm_real
