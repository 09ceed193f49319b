// The edits of a connection's settings: the kept record's text both ways and
// its place in the user data, without a bus.
#include "adapters/linux/nm_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(kept_dns_record, reads_back_what_it_wrote_and_nothing_else) {
    const kept_dns cases[] = {
        {{}, false},
        {{"192.0.2.1"}, true},
        {{"192.0.2.1", "198.51.100.2", "203.0.113.3"}, false},
    };
    for (const auto& kept : cases) {
        const std::string text = format_kept_dns(kept);
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_kept_dns(text), kept);
    }
    for (const char* text : {"", "ignore-auto-dns=yes;dns=", "ignore-auto-dns=true",
                             "ignore-auto-dns=true;dns=192.0.2.1,", "ignore-auto-dns=true;dns=,",
                             "ignore-auto-dns=false;dns=dns.example", "dns=192.0.2.1",
                             "ignore-auto-dns=false;dns=192.0.2.1;x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_kept_dns(text), std::nullopt);
    }
}

dbus_value connection_with_user_data(std::vector<std::pair<std::string, std::string>> data) {
    dbus_value map = dbus_array("{ss}");
    for (auto& [key, value] : data) {
        dict_set(map, key, dbus_string(value));
    }
    dbus_value user = dbus_array("{sv}");
    dict_set(user, "data", dbus_variant(std::move(map)));
    dbus_value settings = dbus_array("{sa{sv}}");
    dict_set(settings, "user", std::move(user));
    return settings;
}

TEST(kept_dns_record, lives_beside_other_user_data_and_leaves_it_alone) {
    dbus_value settings = connection_with_user_data({{"other.tool", "x"}});
    EXPECT_EQ(kept_record(settings), std::nullopt);
    set_kept_record(settings, "ignore-auto-dns=false;dns=");
    EXPECT_EQ(kept_record(settings), "ignore-auto-dns=false;dns=");
    drop_kept_record(settings);
    EXPECT_EQ(kept_record(settings), std::nullopt);
    const dbus_value& data = unwrap_variant(*dict_find(*dict_find(settings, "user"), "data"));
    ASSERT_EQ(data.items.size(), 1u);
    EXPECT_EQ(unwrap_variant(*dict_find(data, "other.tool")).text, "x");

    // Alone in the user data, the whole user setting goes with it.
    dbus_value alone = connection_with_user_data({});
    set_kept_record(alone, "ignore-auto-dns=true;dns=192.0.2.1");
    drop_kept_record(alone);
    EXPECT_EQ(dict_find(alone, "user"), nullptr);
}

TEST(kept_dns_record, the_current_setting_is_read_from_the_static_list_and_flag) {
    dbus_value settings = dbus_array("{sa{sv}}");
    EXPECT_EQ(current_dns(settings), kept_dns{});
    put_dns(settings, {*ipv4_literal("192.0.2.7"), *ipv4_literal("192.0.2.8")}, true);
    EXPECT_EQ(current_dns(settings), (kept_dns{{"192.0.2.7", "192.0.2.8"}, true}));
}

TEST(kept_dns_record, a_setting_shows_servers_when_it_has_static_or_heeded_automatic_ones) {
    const struct {
        const char* method;
        std::vector<std::uint32_t> servers;
        bool ignore_auto_dns;
        bool expected;
    } cases[] = {
        {"manual", {}, false, false},
        {"manual", {*ipv4_literal("192.0.2.7")}, true, true},
        {"auto", {}, false, true},
        {"auto", {}, true, false},
        {"auto", {*ipv4_literal("192.0.2.7")}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " servers=" + std::to_string(c.servers.size()) +
                     " ignore=" + std::to_string(c.ignore_auto_dns));
        dbus_value settings = dbus_array("{sa{sv}}");
        put_dns(settings, c.servers, c.ignore_auto_dns);
        dict_set(*dict_find(settings, "ipv4"), "method", dbus_variant(dbus_string(c.method)));
        EXPECT_EQ(shows_servers(settings), c.expected);
    }
}

} // namespace
