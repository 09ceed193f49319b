#include "app/descriptor_room.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sys/resource.h>
#include <system_error>

namespace {

// A probe holds two sockets at a time: its samples' own, and the one of a
// paced query or lookup. Its thread needs no descriptor.
constexpr std::uint64_t descriptors_per_probe = 2;
// libcurl's connection, the D-Bus connection of a write, the display, fonts
// and the kernel's counters, with room to spare.
constexpr std::uint64_t reserve = 32;

std::uint64_t open_descriptors() {
    std::error_code error;
    std::uint64_t count = 0;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        ++count;
    }
    return count;
}

} // namespace

unsigned probes_within_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return ~0u;
    }
    const std::uint64_t used = open_descriptors() + reserve;
    const std::uint64_t room =
        limit.rlim_cur > used ? (limit.rlim_cur - used) / descriptors_per_probe : 0;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(room, 1, ~0u));
}
