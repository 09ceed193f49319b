#include "adapters/linux/nm_settings.h"

#include <arpa/inet.h>
#include <cstring>
#include <string_view>

namespace {

// Adds an empty section when the name is missing, so writers need no check of their own. The
// result refers into the settings, which is why changes made through it land there.
dbus_value& section(dbus_value& settings, std::string_view name) {
    if (dbus_value* found = dict_find(settings, name)) {
        return *found;
    }
    dict_set(settings, name, dbus_array("{sv}"));
    return *dict_find(settings, name);
}

// Gives null alike for a missing section and a missing key. The pointer leads into the settings,
// so use it before they change or go away.
const dbus_value* setting(const dbus_value& settings, std::string_view name, std::string_view key) {
    const dbus_value* found = dict_find(settings, name);
    const dbus_value* value = found != nullptr ? dict_find(*found, key) : nullptr;
    return value != nullptr ? &unwrap_variant(*value) : nullptr;
}

std::string dotted(std::uint32_t network_order) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    std::memcpy(&address.s_addr, &network_order, sizeof network_order);
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The record's fields, in this order, separated by ';'. The IPv6 pair is
// absent from records of earlier versions.
constexpr std::string_view ignore_key = "ignore-auto-dns";
constexpr std::string_view servers_key = "dns";
constexpr std::string_view ignore6_key = "ipv6.ignore-auto-dns";
constexpr std::string_view servers6_key = "ipv6.dns";
// Comes last and follows the IPv6 pair, so a record has two, four or five fields.
constexpr std::string_view dot_key = "dns-over-tls";

// The separator goes in front of each field but the first, told by the text still being empty.
// Values are not escaped, so they must not contain ';'.
void add_field(std::string& text, std::string_view key, const std::string& value) {
    text += text.empty() ? "" : ";";
    text += key;
    text += "=";
    text += value;
}

std::string flag_text(bool flag) {
    return flag ? "true" : "false";
}

// An empty list gives "", which parse_servers reads back as an empty list.
std::string joined(const std::vector<std::string>& servers) {
    std::string text;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        text += (i == 0 ? "" : ",") + servers[i];
    }
    return text;
}

// Accepts just the two words flag_text writes; other text yields nothing, so the caller refuses
// the whole record.
std::optional<bool> parse_flag(std::string_view text) {
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

// A comma-separated list of literals that `valid` accepts; none for "".
template <typename Valid>
std::optional<std::vector<std::string>> parse_servers(std::string_view text, Valid valid) {
    std::vector<std::string> servers;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // Without a comma the count is npos, which takes all the remaining text. An empty piece,
        // as between two commas, also reaches the check, and inet_pton refuses it for both
        // callers.
        std::string server(text.substr(0, comma));
        if (!valid(server)) {
            return std::nullopt;
        }
        servers.push_back(std::move(server));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        if (text.empty()) {
            return std::nullopt; // a trailing comma
        }
    }
    return servers;
}

// Splits "key=value;key=value" into its values, which must come with exactly
// these keys in this order.
std::optional<std::vector<std::string_view>>
field_values(std::string_view text, std::initializer_list<std::string_view> keys) {
    // These are views into the caller's text, so that string must outlive them.
    std::vector<std::string_view> values;
    for (const auto key : keys) {
        const auto end = text.find(';');
        std::string_view field = text.substr(0, end);
        // The size test must precede the index: a bare "dns" is as long as its key and has no
        // character at position 3. Requiring '=' there also keeps "dns-over-tls=0" from passing as
        // "dns".
        if (!field.starts_with(key) || field.size() == key.size() || field[key.size()] != '=') {
            return std::nullopt;
        }
        values.push_back(field.substr(key.size() + 1));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && text.empty()) {
            return std::nullopt; // a trailing ';'
        }
    }
    // Text left after the last key means more fields than the layout allows.
    if (!text.empty()) {
        return std::nullopt;
    }
    return values;
}

constexpr std::string_view no_dns_methods[] = {"ignore", "disabled", "link-local"};

} // namespace

// An embedded NUL is refused first, because c_str() would end there and hide whatever follows a
// good address. The result stays in network byte order, the form dotted reads and put_dns stores.
std::optional<std::uint32_t> ipv4_literal(const std::string& text) {
    in_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, &address.s_addr, sizeof value);
    return value;
}

std::optional<ipv6_bytes> ipv6_literal(const std::string& text) {
    in6_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    ipv6_bytes bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

// The text is the shortened form, so 2001:db8:0:0:0:0:0:1 comes out as 2001:db8::1 and may differ
// from what was typed. The buffer fits the longest address with its terminator.
std::string ipv6_text(const ipv6_bytes& address) {
    char text[INET6_ADDRSTRLEN] = {};
    in6_addr raw{};
    std::memcpy(&raw, address.data(), address.size());
    inet_ntop(AF_INET6, &raw, text, sizeof text);
    return text;
}

std::string server_address(const std::string& entry) {
    return entry.substr(0, entry.find('#'));
}

// Besides bounding the length, the permitted characters leave out ',', ';' and '#', so a name that
// passes cannot disturb the separators of a record.
bool valid_tls_name(const std::string& name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// When dns-data is present it decides the IPv4 list even if empty, and dns is not consulted. A
// missing ignore flag leaves the initial value of the structure.
kept_dns current_dns(const dbus_value& settings) {
    kept_dns kept;
    if (const dbus_value* data = setting(settings, "ipv4", "dns-data"); data != nullptr) {
        // The manager's own list where it has one: it keeps server names.
        for (const auto& item : data->items) {
            kept.servers.push_back(item.text);
        }
    } else if (const dbus_value* dns = setting(settings, "ipv4", "dns"); dns != nullptr) {
        for (const auto& item : dns->items) {
            kept.servers.push_back(dotted(static_cast<std::uint32_t>(item.bits)));
        }
    }
    if (const dbus_value* ignore = setting(settings, "ipv4", "ignore-auto-dns")) {
        kept.ignore_auto_dns = ignore->bits != 0;
    }
    dns_family_setting ipv6;
    if (const dbus_value* dns = setting(settings, "ipv6", "dns"); dns != nullptr) {
        for (const auto& item : dns->items) {
            ipv6_bytes address{};
            if (item.items.size() != address.size()) {
                continue; // not an address; the manager would not send one
            }
            for (std::size_t i = 0; i < address.size(); ++i) {
                address[i] = static_cast<std::uint8_t>(item.items[i].bits);
            }
            ipv6.servers.push_back(ipv6_text(address));
        }
    }
    if (const dbus_value* ignore = setting(settings, "ipv6", "ignore-auto-dns")) {
        ipv6.ignore_auto_dns = ignore->bits != 0;
    }
    // Set even when the settings have no IPv6 section. Together with the mode below, this makes a
    // record formatted from this snapshot carry all five fields.
    kept.ipv6 = std::move(ipv6);
    kept.dns_over_tls = dns_over_tls(settings);
    return kept;
}

// Leaves ignore-auto-dns alone. To set both, call put_dns first and this afterwards; in the other
// order put_dns erases the names.
void put_dns_names(dbus_value& settings, const std::vector<std::string>& entries) {
    std::vector<dbus_value> texts;
    for (const auto& entry : entries) {
        texts.push_back(dbus_string(entry));
    }
    dbus_value& ipv4 = section(settings, "ipv4");
    dict_set(ipv4, "dns-data", dbus_variant(dbus_array("s", std::move(texts))));
    // NetworkManager 1.42 takes dns over dns-data when it is sent both, and
    // the names would be lost; it fills dns in from dns-data itself.
    dict_erase(ipv4, "dns");
}

std::int32_t dns_over_tls(const dbus_value& settings) {
    const dbus_value* mode = setting(settings, "connection", "dns-over-tls");
    return mode != nullptr ? static_cast<std::int32_t>(mode->bits) : dns_over_tls_default;
}

// The default is stored as an absent key, which dns_over_tls reads back as the default.
void put_dns_over_tls(dbus_value& settings, std::int32_t mode) {
    dbus_value& connection = section(settings, "connection");
    if (mode == dns_over_tls_default) {
        dict_erase(connection, "dns-over-tls");
    } else {
        dict_set(connection, "dns-over-tls", dbus_variant(dbus_int32(mode)));
    }
}

// Servers must be in network byte order, as ipv4_literal returns them. An empty list is written as
// an empty array, whereas put_dns6 removes the key.
void put_dns(dbus_value& settings, const std::vector<std::uint32_t>& servers,
             bool ignore_auto_dns) {
    dbus_value& ipv4 = section(settings, "ipv4");
    std::vector<dbus_value> addresses;
    for (const auto server : servers) {
        addresses.push_back(dbus_uint32(server));
    }
    dict_set(ipv4, "dns", dbus_variant(dbus_array("u", std::move(addresses))));
    dict_erase(ipv4, "dns-data");
    dict_set(ipv4, "ignore-auto-dns", dbus_variant(dbus_bool(ignore_auto_dns)));
}

void put_dns6(dbus_value& settings, const std::vector<ipv6_bytes>& servers, bool ignore_auto_dns) {
    dbus_value& ipv6 = section(settings, "ipv6");
    std::vector<dbus_value> addresses;
    for (const auto& server : servers) {
        std::vector<dbus_value> bytes;
        // Each address becomes its own array of 16 bytes in their stored order, the shape
        // current_dns expects.
        for (const auto byte : server) {
            bytes.push_back(dbus_byte(byte));
        }
        addresses.push_back(dbus_array("y", std::move(bytes)));
    }
    // Defaults go as the manager itself leaves them out, so that putting back
    // an IPv6 setting never touched gives the very settings read.
    if (addresses.empty()) {
        dict_erase(ipv6, "dns");
    } else {
        dict_set(ipv6, "dns", dbus_variant(dbus_array("ay", std::move(addresses))));
    }
    dict_erase(ipv6, "dns-data");
    if (ignore_auto_dns) {
        dict_set(ipv6, "ignore-auto-dns", dbus_variant(dbus_bool(true)));
    } else {
        dict_erase(ipv6, "ignore-auto-dns");
    }
}

// Tells whether the IPv6 method leaves room for DNS servers. Methods outside the refusing list,
// such as "manual", count as taking them.
bool ipv6_takes_servers(const dbus_value& settings) {
    const dbus_value* method = setting(settings, "ipv6", "method");
    if (method == nullptr) {
        return true; // the manager's default is automatic
    }
    for (const auto refusing : no_dns_methods) {
        if (method->text == refusing) {
            return false;
        }
    }
    return true;
}

bool automatic_method(const dbus_value& settings) {
    const dbus_value* method = setting(settings, "ipv4", "method");
    return method == nullptr || method->text == "auto";
}

bool automatic_method6(const dbus_value& settings) {
    const dbus_value* method = setting(settings, "ipv6", "method");
    return method == nullptr || method->text == "auto" || method->text == "dhcp";
}

// True with a static IPv4 server, or when automatic ones may come through. With an empty list,
// "auto" gives true unless automatic DNS is ignored, and "manual" gives false. IPv6 has no say.
bool shows_servers(const dbus_value& settings) {
    const kept_dns dns = current_dns(settings);
    return !dns.servers.empty() || (automatic_method(settings) && !dns.ignore_auto_dns);
}

std::string format_kept_dns(const kept_dns& kept) {
    std::string text;
    add_field(text, ignore_key, flag_text(kept.ignore_auto_dns));
    add_field(text, servers_key, joined(kept.servers));
    if (kept.ipv6) {
        add_field(text, ignore6_key, flag_text(kept.ipv6->ignore_auto_dns));
        add_field(text, servers6_key, joined(kept.ipv6->servers));
        if (kept.dns_over_tls) {
            add_field(text, dot_key, std::to_string(*kept.dns_over_tls));
        }
    }
    return text;
}

std::optional<kept_dns> parse_kept_dns(const std::string& text) {
    // These searches merely choose the layout; field_values then checks every field and its place.
    // A dns-over-tls field without the IPv6 pair selects five keys and is refused there.
    const bool with_ipv6 = text.find(";" + std::string(ignore6_key) + "=") != std::string::npos;
    const bool with_dot = text.find(";" + std::string(dot_key) + "=") != std::string::npos;
    const auto values =
        with_dot ? field_values(text, {ignore_key, servers_key, ignore6_key, servers6_key, dot_key})
        : with_ipv6 ? field_values(text, {ignore_key, servers_key, ignore6_key, servers6_key})
                    : field_values(text, {ignore_key, servers_key});
    if (!values) {
        return std::nullopt;
    }
    kept_dns kept;
    const auto ignore = parse_flag((*values)[0]);
    auto servers = parse_servers((*values)[1], [](const std::string& server) {
        const auto hash = server.find('#');
        return ipv4_literal(server_address(server)).has_value() &&
               (hash == std::string::npos || valid_tls_name(server.substr(hash + 1)));
    });
    if (!ignore || !servers) {
        return std::nullopt;
    }
    kept.ignore_auto_dns = *ignore;
    kept.servers = std::move(*servers);
    if (with_ipv6) {
        const auto ignore6 = parse_flag((*values)[2]);
        auto servers6 = parse_servers((*values)[3], [](const std::string& server) {
            return ipv6_literal(server).has_value();
        });
        if (!ignore6 || !servers6) {
            return std::nullopt;
        }
        kept.ipv6 = dns_family_setting{std::move(*servers6), *ignore6};
    }
    if (with_dot) {
        const std::string_view mode = (*values)[4];
        // Matching whole texts refuses forms such as "+1" or "01", and leaves a single digit to
        // convert below: "2" becomes 2.
        if (mode != "-1" && mode != "0" && mode != "1" && mode != "2") {
            return std::nullopt;
        }
        kept.dns_over_tls = mode == "-1" ? -1 : mode[0] - '0';
    }
    return kept;
}

// The entries of this dictionary are plain strings, so the record needs no second unwrapping. An
// empty record is still returned as text; nothing means the key is absent.
std::optional<std::string> kept_record(const dbus_value& settings) {
    const dbus_value* data = setting(settings, "user", "data");
    const dbus_value* record = data != nullptr ? dict_find(*data, kept_dns_key) : nullptr;
    if (record == nullptr) {
        return std::nullopt;
    }
    return record->text;
}

// Works on a copy of the existing user data and writes it back, so entries under other keys
// survive and an earlier record is replaced.
void set_kept_record(dbus_value& settings, const std::string& text) {
    dbus_value& user = section(settings, "user");
    dbus_value data = dbus_array("{ss}");
    if (const dbus_value* found = dict_find(user, "data")) {
        data = unwrap_variant(*found);
    }
    dict_set(data, kept_dns_key, dbus_string(text));
    dict_set(user, "data", dbus_variant(std::move(data)));
}

// Undoes set_kept_record while keeping the other user entries. Settings without user data are left
// untouched.
void drop_kept_record(dbus_value& settings) {
    dbus_value* user = dict_find(settings, "user");
    dbus_value* found = user != nullptr ? dict_find(*user, "data") : nullptr;
    if (found == nullptr) {
        return;
    }
    dbus_value data = unwrap_variant(*found);
    dict_erase(data, kept_dns_key);
    if (data.items.empty()) {
        // NetworkManager keeps a user setting only while it holds data.
        dict_erase(settings, "user");
    } else {
        dict_set(*user, "data", dbus_variant(std::move(data)));
    }
}
