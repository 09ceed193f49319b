#include "adapters/linux/resolved_lookup.h"

#include <chrono>
#include <sys/socket.h>

namespace {

// From resolved's D-Bus API: answer over unicast DNS only, and not from
// the cache (an answer cached from the servers before would prove nothing).
constexpr std::uint64_t resolve_over_dns = std::uint64_t{1} << 0;
constexpr std::uint64_t resolve_without_cache = std::uint64_t{1} << 12;

} // namespace

bool resolved_answers(nm_bus& bus, unsigned interface_index, const std::string& name,
                      std::string& why) {
    if (interface_index == 0) {
        why = "no interface to ask on";
        return false;
    }
    bus_call_options options;
    // Above resolved's own limit for one lookup, which ends it first.
    options.timeout = std::chrono::seconds(40);
    options.destination = "org.freedesktop.resolve1";
    dbus_value index{"i", interface_index, {}, {}};
    const bus_reply reply =
        bus.call("/org/freedesktop/resolve1", "org.freedesktop.resolve1.Manager", "ResolveHostname",
                 {index, dbus_string(name), dbus_value{"i", AF_INET, {}, {}},
                  dbus_uint64(resolve_over_dns | resolve_without_cache)},
                 options);
    if (!reply.ok()) {
        why = "ResolveHostname: " + reply.detail;
        return false;
    }
    if (reply.values.empty() || reply.values[0].signature != "a(iiay)" ||
        reply.values[0].items.empty()) {
        why = "ResolveHostname: no address for " + name;
        return false;
    }
    return true;
}
