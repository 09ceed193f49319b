#pragma once

#include "workflows/interface_traffic.h"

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
