#pragma once

#include "adapters/linux/dbus_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Edits of a connection's settings map (a{sa{sv}} as GetSettings gives it).
// Everything not named here is left exactly as read, so that the whole map
// can be written back.

// The connection's own DNS setting: its static IPv4 servers and whether the
// automatic ones are ignored.
struct kept_dns {
    std::vector<std::string> servers;
    bool ignore_auto_dns = false;
    bool operator==(const kept_dns&) const = default;
};

// The key of the record in the connection's "user" data.
inline constexpr const char* kept_dns_key = "vantoro.original-dns";

// The network-order value NetworkManager keeps for a dotted IPv4 address, or
// nothing when the text is anything but exactly four decimal octets.
std::optional<std::uint32_t> ipv4_literal(const std::string& text);

kept_dns current_dns(const dbus_value& settings);
// Puts the servers in place of the static list; dns-data goes, because newer
// managers prefer it over dns and a stale copy would win.
void put_dns(dbus_value& settings, const std::vector<std::uint32_t>& servers, bool ignore_auto_dns);
// Whether the IPv4 method is automatic (DHCP).
bool automatic_method(const dbus_value& settings);
// Whether a device running these settings has DNS servers at all: static
// ones, or automatic ones that are not ignored.
bool shows_servers(const dbus_value& settings);

// The record as kept in the user data, and read back; nothing when the text is
// not one this program wrote.
std::string format_kept_dns(const kept_dns& kept);
std::optional<kept_dns> parse_kept_dns(const std::string& text);

// The record's text, or nothing when the connection has none.
std::optional<std::string> kept_record(const dbus_value& settings);
void set_kept_record(dbus_value& settings, const std::string& text);
void drop_kept_record(dbus_value& settings);
