/*
 * Scans a routing table in the kernel's text form and answers true at the first line that is a
 * default route, is up and is no reject route; lines that do not parse are passed over, and a
 * table that cannot be opened gives false.
 */
#include "app/ipv6_route.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

constexpr std::uint32_t route_up = 0x0001;
constexpr std::uint32_t route_reject = 0x0200;

} // namespace

bool has_ipv6_default_route(const std::string& table) {
    std::ifstream file(table);
    std::string line;
    while (std::getline(file, line)) {
        // destination, its prefix length, source, its prefix length, next
        // hop, metric, references, use, flags, device
        std::istringstream fields(line);
        std::string destination, length, source, source_length, next_hop, metric, references, use,
            flags_text;
        if (!(fields >> destination >> length >> source >> source_length >> next_hop >> metric >>
              references >> use >> flags_text)) {
            continue;
        }
        // Both tests are needed: an all-zero destination with a longer prefix is not a default
        // route.
        if (destination != std::string(32, '0') || length != "00") {
            continue;
        }
        std::uint32_t flags = 0;
        try {
            // The flags are hex without a prefix, hence base 16: "00200200" has 0x0200 set and
            // 0x0001 clear, so that route fails both tests below.
            flags = static_cast<std::uint32_t>(std::stoul(flags_text, nullptr, 16));
        } catch (const std::exception&) {
            continue;
        }
        if ((flags & route_up) != 0 && (flags & route_reject) == 0) {
            return true;
        }
    }
    return false;
}
