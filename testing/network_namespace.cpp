/*
 * Gives a test its own network, hosts file or sysfs by moving the caller into new Linux
 * namespaces, and sends raw broadcast frames from an interface. An empty string means success; any
 * other result names the step that failed. The namespace functions need root, and nothing here
 * switches back, so their effect lasts. A test that wants a sysfs matching its private network
 * enters the network namespace first.
 */
#include "testing/network_namespace.h"

#include "core/file_descriptor.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

std::string enter_private_network_namespace() {
    if (geteuid() != 0) {
        return "a private network namespace needs root";
    }
    // unshare moves only the calling thread, and threads started later inherit the change, so this
    // belongs before other threads start.
    if (unshare(CLONE_NEWNET) != 0) {
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("no socket in the new namespace: ") + std::strerror(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failure;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = std::string("cannot read the flags of lo: ") + std::strerror(errno);
    } else {
        // The flags are read first and written back with IFF_UP added, so the others keep their
        // values.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
            failure = std::string("cannot bring lo up: ") + std::strerror(errno);
        }
    }
    ::close(fd);
    return failure;
}

std::string use_private_hosts_file(const std::string& content) {
    if (geteuid() != 0) {
        return "a private /etc/hosts needs root";
    }
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
    }
    // Keep the bind mount below from reaching the machine's own mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make / private: ") + std::strerror(errno);
    }
    char path[] = "/tmp/vantoro-hosts-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return std::string("cannot create a hosts file: ") + std::strerror(errno);
    }
    ::close(fd);
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the file is mounted.
    std::ofstream(path) << content;
    const bool mounted = mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    // Saved at once, because unlink may overwrite errno before the message is built.
    const int error = errno;
    // The mount keeps the file's contents reachable; the name can go.
    ::unlink(path);
    if (!mounted) {
        return std::string("cannot bind a hosts file over /etc/hosts: ") + std::strerror(error);
    }
    return {};
}

std::string use_private_sysfs() {
    if (geteuid() != 0) {
        return "a private sysfs needs root";
    }
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
    }
    // Where / is a shared mount, the mounts below would otherwise spread to the rest of the
    // machine.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make / private: ") + std::strerror(errno);
    }
    // A sysfs shows the network devices of the namespace it was mounted from, so the inherited
    // /sys would still list the machine's interfaces.
    if (mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return std::string("cannot mount a sysfs on /sys: ") + std::strerror(errno);
    }
    std::error_code ignored;
    // An empty tmpfs covers the udev records, which describe the machine's devices. Without that
    // folder there is nothing to hide and the step is skipped.
    if (std::filesystem::is_directory("/run/udev", ignored) &&
        mount("tmpfs", "/run/udev", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0) {
        return std::string("cannot hide the device database: ") + std::strerror(errno);
    }
    return {};
}

// frame_size includes the Ethernet header of 6 destination, 6 source and 2 type bytes, so it must
// be at least 14; a 100-byte frame carries 86 bytes of zero payload.
std::string send_frames(const char* from, int count, std::size_t frame_size) {
    constexpr unsigned short experimental_ethertype = 0x88B5;
    const file_descriptor raw(socket(AF_PACKET, SOCK_RAW, htons(experimental_ethertype)));
    if (!raw.valid()) {
        return std::string("socket(AF_PACKET) failed: ") + std::strerror(errno);
    }
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    // An unknown name gives index 0, which is no interface, so the first sendto fails and is
    // reported as frame 0.
    link.sll_ifindex = static_cast<int>(if_nametoindex(from));
    link.sll_halen = ETH_ALEN;
    std::memset(link.sll_addr, 0xFF, ETH_ALEN);
    std::vector<unsigned char> frame(frame_size, 0);
    std::memset(frame.data(), 0xFF, ETH_ALEN); // broadcast destination
    // The type goes out high byte first: 0x88B5 becomes 0x88 at offset 12 and 0xB5 at offset 13.
    frame[12] = experimental_ethertype >> 8;
    frame[13] = experimental_ethertype & 0xFF;
    for (int i = 0; i < count; ++i) {
        if (sendto(raw.get(), frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&link),
                   sizeof link) != static_cast<ssize_t>(frame.size())) {
            return "frame " + std::to_string(i) + " of " + std::to_string(count) +
                   " was not sent: " + std::strerror(errno);
        }
    }
    return {};
}
