#include "adapters/linux/nm_settings.h"

#include <arpa/inet.h>
#include <cstring>
#include <string_view>

namespace {

dbus_value& section(dbus_value& settings, std::string_view name) {
    if (dbus_value* found = dict_find(settings, name)) {
        return *found;
    }
    dict_set(settings, name, dbus_array("{sv}"));
    return *dict_find(settings, name);
}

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

constexpr std::string_view ignore_prefix = "ignore-auto-dns=";
constexpr std::string_view servers_prefix = ";dns=";

} // namespace

std::optional<std::uint32_t> ipv4_literal(const std::string& text) {
    in_addr address{};
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, &address.s_addr, sizeof value);
    return value;
}

kept_dns current_dns(const dbus_value& settings) {
    kept_dns kept;
    if (const dbus_value* dns = setting(settings, "ipv4", "dns"); dns != nullptr) {
        for (const auto& item : dns->items) {
            kept.servers.push_back(dotted(static_cast<std::uint32_t>(item.bits)));
        }
    }
    if (const dbus_value* ignore = setting(settings, "ipv4", "ignore-auto-dns")) {
        kept.ignore_auto_dns = ignore->bits != 0;
    }
    return kept;
}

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

bool automatic_method(const dbus_value& settings) {
    const dbus_value* method = setting(settings, "ipv4", "method");
    return method == nullptr || method->text == "auto";
}

bool shows_servers(const dbus_value& settings) {
    const kept_dns dns = current_dns(settings);
    return !dns.servers.empty() || (automatic_method(settings) && !dns.ignore_auto_dns);
}

std::string format_kept_dns(const kept_dns& kept) {
    std::string text(ignore_prefix);
    text += kept.ignore_auto_dns ? "true" : "false";
    text += servers_prefix;
    for (std::size_t i = 0; i < kept.servers.size(); ++i) {
        text += (i == 0 ? "" : ",") + kept.servers[i];
    }
    return text;
}

std::optional<kept_dns> parse_kept_dns(const std::string& text) {
    std::string_view rest = text;
    if (!rest.starts_with(ignore_prefix)) {
        return std::nullopt;
    }
    rest.remove_prefix(ignore_prefix.size());
    kept_dns kept;
    if (rest.starts_with("true")) {
        kept.ignore_auto_dns = true;
        rest.remove_prefix(4);
    } else if (rest.starts_with("false")) {
        rest.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    if (!rest.starts_with(servers_prefix)) {
        return std::nullopt;
    }
    rest.remove_prefix(servers_prefix.size());
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string server(rest.substr(0, comma));
        if (!ipv4_literal(server)) {
            return std::nullopt;
        }
        kept.servers.push_back(std::move(server));
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
        if (rest.empty()) {
            return std::nullopt; // a trailing comma
        }
    }
    return kept;
}

std::optional<std::string> kept_record(const dbus_value& settings) {
    const dbus_value* data = setting(settings, "user", "data");
    const dbus_value* record = data != nullptr ? dict_find(*data, kept_dns_key) : nullptr;
    if (record == nullptr) {
        return std::nullopt;
    }
    return record->text;
}

void set_kept_record(dbus_value& settings, const std::string& text) {
    dbus_value& user = section(settings, "user");
    dbus_value data = dbus_array("{ss}");
    if (const dbus_value* found = dict_find(user, "data")) {
        data = unwrap_variant(*found);
    }
    dict_set(data, kept_dns_key, dbus_string(text));
    dict_set(user, "data", dbus_variant(std::move(data)));
}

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
