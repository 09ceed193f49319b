/*
 * Formats adapters as aligned text columns; the header and the rows spell out the same widths
 * separately, so both must change together.
 */
#include "workflows/adapter_table.h"

#include <cinttypes>

namespace {

// The result may point into `text`, so it must not outlive that string.
const char* or_dash(const std::string& text) {
    return text.empty() ? "-" : text.c_str();
}

} // namespace

void print_adapter_table(std::FILE* out, const std::vector<switchable_adapter>& adapters) {
    std::fprintf(out, "%-10s %-15s %-15s %-4s %-15s %-15s %-17s %s\n", "KEY", "RECEIVED", "SENT",
                 "DHCP", "DNS_1", "DNS_2", "MAC", "DESCRIPTION");
    for (const auto& adapter : adapters) {
        // Widths are minimums: a longer value is not cut but shifts its row right.
        std::fprintf(
            out, "%-10" PRIu32 " %-15" PRIu64 " %-15" PRIu64 " %-4s %-15s %-15s %-17s %s\n",
            adapter.key(), adapter.received_octets, adapter.sent_octets,
            adapter.dhcp_enabled ? "yes" : "no", or_dash(adapter.dns_1), or_dash(adapter.dns_2),
            or_dash(adapter.mac_address), adapter.description.c_str());
    }
}
