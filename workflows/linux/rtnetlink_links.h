#pragma once

#include "workflows/interface_traffic.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What one datagram of a link dump held.
struct link_dump_part {
    bool done = false; // the dump's end marker was seen
    int error = 0;     // a positive errno the kernel reported, else 0
    bool malformed = false;
};

// Reads the RTM_NEWLINK messages of one datagram of the dump with sequence
// `sequence`, appending each link's index and 64-bit octet counters (the
// 32-bit ones where a kernel gives no others). Every length is checked
// against the bytes received; attributes are copied out, never cast in place.
link_dump_part parse_link_dump(std::span<const std::byte> datagram, std::uint32_t sequence,
                               std::vector<interface_traffic>& links);

// The bounds of one dump. The kernel answers a dump of thousands of links in
// milliseconds and a few hundred datagrams; the bounds only keep a kernel (or
// a socket) that misbehaves from holding the caller.
struct link_dump_limits {
    std::chrono::milliseconds time_allowed{3000};
    int max_datagrams = 100000;
};

// The sequence number of the dump request dump_link_counters sends.
inline constexpr std::uint32_t link_dump_sequence = 1;

// Runs one link dump over `fd`, a datagram socket connected to the kernel's
// rtnetlink (tests hand it one end of a socket pair): sends the request, then
// reads the answers until the dump's end, appending each link's counters.
// Gives up with timed_out once `limits.time_allowed` has passed since the
// call, and with out_of_datagrams after `limits.max_datagrams` answers without
// the end.
counters_error dump_link_counters(int fd, const link_dump_limits& limits,
                                  std::vector<interface_traffic>& links);
