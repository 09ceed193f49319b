#pragma once

#include "adapters/linux/dbus_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Edits of a connection's settings map (a{sa{sv}} as GetSettings gives it).
// Everything not named here is left exactly as read, so that the whole map
// can be written back.

// One family's DNS setting: its static servers and whether the automatic
// ones are ignored.
struct dns_family_setting {
    std::vector<std::string> servers;
    bool ignore_auto_dns = false;
    bool operator==(const dns_family_setting&) const = default;
};

// The connection's own DNS setting: its static IPv4 servers ("IP", or
// "IP#name" for DNS over TLS) and whether the automatic ones are ignored, the
// same for IPv6, and its DNS-over-TLS mode. Records kept by earlier versions,
// which wrote IPv4 only, have neither of the last two.
struct kept_dns {
    std::vector<std::string> servers;
    bool ignore_auto_dns = false;
    std::optional<dns_family_setting> ipv6{};
    std::optional<std::int32_t> dns_over_tls{};
    bool operator==(const kept_dns&) const = default;
};

// connection.dns-over-tls: the manager's default (-1) and strict (2).
inline constexpr std::int32_t dns_over_tls_default = -1;
inline constexpr std::int32_t dns_over_tls_yes = 2;

using ipv6_bytes = std::array<std::uint8_t, 16>;

// The key of the record in the connection's "user" data.
inline constexpr const char* kept_dns_key = "vantoro.original-dns";

// The network-order value NetworkManager keeps for a dotted IPv4 address, or
// nothing when the text is anything but exactly four decimal octets.
std::optional<std::uint32_t> ipv4_literal(const std::string& text);

// The address of a server entry ("IP" or "IP#name").
std::string server_address(const std::string& entry);
// Whether `name` may follow '#' in a server entry of the kept record of the
// user's own setting: letters, digits, '-' and '.', at most 253 bytes. It
// keeps the record's separators out and takes back what NetworkManager held;
// a name Vantoro itself writes must pass tls_name_fault_of.
bool valid_tls_name(const std::string& name);

// The address NetworkManager keeps for an IPv6 literal, or nothing when the
// text is not one.
std::optional<ipv6_bytes> ipv6_literal(const std::string& text);
std::string ipv6_text(const ipv6_bytes& address);

// Both families, as the settings have them (ipv6 always set).
kept_dns current_dns(const dbus_value& settings);
// Puts the servers in place of the static list; dns-data goes, because newer
// managers prefer it over dns and a stale copy would win.
void put_dns(dbus_value& settings, const std::vector<std::uint32_t>& servers, bool ignore_auto_dns);
// Puts named servers in place of the static list: dns-data takes the entries
// as given ("IP#name"), and dns goes (the manager derives it).
void put_dns_names(dbus_value& settings, const std::vector<std::string>& entries);
// connection.dns-over-tls, the manager's default when not set.
std::int32_t dns_over_tls(const dbus_value& settings);
void put_dns_over_tls(dbus_value& settings, std::int32_t mode);
void put_dns6(dbus_value& settings, const std::vector<ipv6_bytes>& servers, bool ignore_auto_dns);
// Whether the connection's IPv6 method lets it have DNS servers (the manager
// refuses them with "ignore", "disabled" and "link-local").
bool ipv6_takes_servers(const dbus_value& settings);
// Whether the IPv4 method is automatic (DHCP).
bool automatic_method(const dbus_value& settings);
// Whether the IPv6 method takes its setting from the link: router
// advertisements ("auto", the manager's default) or DHCPv6 ("dhcp").
bool automatic_method6(const dbus_value& settings);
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
