// The edits of a connection's settings: the kept record's text both ways and
// its place in the user data, without a bus.
#include "adapters/linux/nm_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(kept_dns_record, reads_back_what_it_wrote_and_nothing_else) {
    // The members are the IPv4 servers, the ignore flag, an optional IPv6 part and the
    // dns-over-tls mode. Cases that stop after two members have no IPv6 part at all, while
    // dns_family_setting{} is a part that is present but empty, so the text has to keep these two
    // apart.
    const kept_dns cases[] = {
        {{}, false},
        {{"192.0.2.1"}, true},
        {{"192.0.2.1", "198.51.100.2", "203.0.113.3"}, false},
        {{"192.0.2.1"}, true, dns_family_setting{}},
        {{}, false, dns_family_setting{{"2001:db8::53", "fe80::1"}, true}},
        {{"192.0.2.1#dot.example", "192.0.2.2#dot.example"}, true, dns_family_setting{}, 2},
        {{"192.0.2.1"}, false, dns_family_setting{}, -1},
    };
    for (const auto& kept : cases) {
        const std::string text = format_kept_dns(kept);
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_kept_dns(text), kept);
    }
    // The text has one strict form: flags spelled true or false, keys in a fixed order, no
    // trailing comma or semicolon, and literals of the key's own family. The IPv6 keys come as a
    // pair, and dns-over-tls is accepted only after them, with a known value. So mode 2 is refused
    // without the IPv6 part, and mode 3 even with it.
    for (const char* text :
         {"",
          "ignore-auto-dns=yes;dns=",
          "ignore-auto-dns=true",
          "ignore-auto-dns=true;dns=192.0.2.1,",
          "ignore-auto-dns=true;dns=,",
          "ignore-auto-dns=false;dns=dns.example",
          "dns=192.0.2.1",
          "ignore-auto-dns=false;dns=192.0.2.1;x",
          "ignore-auto-dns=false;dns=192.0.2.1;",
          "ignore-auto-dns=false;dns=2001:db8::1",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=true",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=no;ipv6.dns=",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=true;ipv6.dns=192.0.2.1",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=true;ipv6.dns=2001:db8::1,",
          "ignore-auto-dns=false;dns=;ipv6.dns=2001:db8::1;ipv6.ignore-auto-dns=true",
          "ignore-auto-dns=false;dns=192.0.2.1#;ipv6.ignore-auto-dns=true;ipv6.dns=",
          "ignore-auto-dns=false;dns=192.0.2.1#a,b;ipv6.ignore-auto-dns=true;ipv6.dns=",
          "ignore-auto-dns=false;dns=;dns-over-tls=2",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=true;ipv6.dns=;dns-over-tls=3",
          "ignore-auto-dns=false;dns=;ipv6.ignore-auto-dns=true;ipv6.dns=;dns-over-tls="}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_kept_dns(text), std::nullopt);
    }
}

// Records that earlier versions kept, which changed IPv4 only, stay readable:
// their IPv6 part is missing, not empty.
TEST(kept_dns_record, a_record_of_an_earlier_version_reads_without_an_ipv6_part) {
    const auto kept = parse_kept_dns("ignore-auto-dns=true;dns=198.51.100.53,198.51.100.54");
    // Stops the test on a refused record, since the next check dereferences the optional.
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, (kept_dns{{"198.51.100.53", "198.51.100.54"}, true, std::nullopt}));
}

// Builds a connection's settings with a single "user" setting, whose "data" is a variant holding a
// string-to-string map. Empty input still gives the "user" setting with an empty map.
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
    // The record becomes one more entry of the same map, so the write has to add to the existing
    // data and not replace it.
    set_kept_record(settings, "ignore-auto-dns=false;dns=");
    EXPECT_EQ(kept_record(settings), "ignore-auto-dns=false;dns=");
    drop_kept_record(settings);
    EXPECT_EQ(kept_record(settings), std::nullopt);
    const dbus_value& data = unwrap_variant(*dict_find(*dict_find(settings, "user"), "data"));
    // One entry left means the record's key itself is gone, not merely set to an empty text.
    ASSERT_EQ(data.items.size(), 1u);
    EXPECT_EQ(unwrap_variant(*dict_find(data, "other.tool")).text, "x");

    // Alone in the user data, the whole user setting goes with it.
    dbus_value alone = connection_with_user_data({});
    set_kept_record(alone, "ignore-auto-dns=true;dns=192.0.2.1");
    drop_kept_record(alone);
    EXPECT_EQ(dict_find(alone, "user"), nullptr);
}

TEST(kept_dns_record, the_current_setting_is_read_from_the_static_lists_and_flags) {
    dbus_value settings = dbus_array("{sa{sv}}");
    // Settings without any keys read as an IPv6 part that is present and empty, unlike an old
    // record's missing part, and -1 stands for a mode that isn't set.
    EXPECT_EQ(current_dns(settings), (kept_dns{{}, false, dns_family_setting{}, -1}));
    put_dns(settings, {*ipv4_literal("192.0.2.7"), *ipv4_literal("192.0.2.8")}, true);
    // The second address is spelled with leading zeros and a spare zero group. It is stored in
    // binary, so it reads back in the short form, 2001:db8::54.
    put_dns6(settings, {*ipv6_literal("2001:db8::53"), *ipv6_literal("2001:0db8:0::0054")}, true);
    // IPv6 as the manager writes it, whatever the spelling given.
    EXPECT_EQ(current_dns(settings),
              (kept_dns{{"192.0.2.7", "192.0.2.8"},
                        true,
                        dns_family_setting{{"2001:db8::53", "2001:db8::54"}, true},
                        -1}));
    // IPv6 servers are an array of byte arrays, and the variant has to carry exactly that type.
    EXPECT_EQ(unwrap_variant(*dict_find(*dict_find(settings, "ipv6"), "dns")).signature, "aay");

    // Back to the defaults: the keys go, as the manager leaves them out.
    put_dns6(settings, {}, false);
    EXPECT_EQ(dict_find(*dict_find(settings, "ipv6"), "dns"), nullptr);
    EXPECT_EQ(dict_find(*dict_find(settings, "ipv6"), "ignore-auto-dns"), nullptr);
    // With both keys gone, the part reads as empty and not ignoring, the same as one never
    // written.
    EXPECT_EQ(current_dns(settings).ipv6, dns_family_setting{});
}

// Servers for DNS over TLS go in dns-data alone (the manager would take a
// plain dns beside it over the names), and the connection's mode goes back to
// the manager's default by leaving it out.
TEST(kept_dns_record, named_servers_and_the_tls_mode_read_back) {
    dbus_value settings = dbus_array("{sa{sv}}");
    put_dns(settings, {*ipv4_literal("192.0.2.7")}, true);
    // Runs after put_dns on purpose: writing the names has to remove the plain "dns" list that the
    // line above stored, which the null check below confirms.
    put_dns_names(settings, {"192.0.2.7#dot.example"});
    put_dns_over_tls(settings, dns_over_tls_yes);
    const kept_dns kept = current_dns(settings);
    EXPECT_EQ(kept.servers, std::vector<std::string>{"192.0.2.7#dot.example"});
    EXPECT_EQ(kept.dns_over_tls, 2);
    // The address is the part before the '#'.
    EXPECT_EQ(server_address(kept.servers[0]), "192.0.2.7");
    EXPECT_EQ(dict_find(*dict_find(settings, "ipv4"), "dns"), nullptr);
    EXPECT_EQ(
        unwrap_variant(*dict_find(*dict_find(settings, "connection"), "dns-over-tls")).signature,
        "i");
    put_dns_over_tls(settings, dns_over_tls_default);
    EXPECT_EQ(dict_find(*dict_find(settings, "connection"), "dns-over-tls"), nullptr);
    // A trailing dot and a single label are both accepted.
    for (const char* name : {"dot.example", "a-b.example.", "x"}) {
        EXPECT_TRUE(valid_tls_name(name)) << name;
    }
    // Besides empty labels and a leading hyphen, the separators of the kept text are refused: a
    // comma parts servers, a semicolon parts keys and '#' parts address from name.
    for (const char* name : {"", "-x.example", ".example", "a,b", "a;b", "a#b", "a b"}) {
        EXPECT_FALSE(valid_tls_name(name)) << name;
    }
}

TEST(kept_dns_record, only_literals_of_their_family_are_addresses) {
    for (const char* text : {"192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1", "dns.example", "",
                             "192.0.2.1#dot.example", "2001:db8::1%eth0", "1.2.3"}) {
        SCOPED_TRACE(text);
        const std::string address = text;
        const bool v4 = address == "192.0.2.1";
        // An IPv4-mapped address counts as IPv6 only. Zone suffixes, server names and short forms
        // such as 1.2.3 belong to neither family.
        const bool v6 = address == "2001:db8::1" || address == "::ffff:192.0.2.1";
        EXPECT_EQ(ipv4_literal(address).has_value(), v4);
        EXPECT_EQ(ipv6_literal(address).has_value(), v6);
    }
    // The address has 11 characters, so a length of 13 takes in the written NUL and the literal's
    // own terminator. A parser that stops at the first NUL would accept it, so the whole length
    // has to count.
    EXPECT_EQ(ipv6_literal(std::string("2001:db8::1\0", 13)), std::nullopt);
}

TEST(kept_dns_record, ipv6_servers_go_only_where_the_method_allows_them) {
    const struct {
        const char* method; // nullptr: no method set, the manager's automatic one
        bool takes;
    } cases[] = {{nullptr, true},   {"auto", true},      {"dhcp", true},       {"manual", true},
                 {"ignore", false}, {"disabled", false}, {"link-local", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method != nullptr ? c.method : "(none)");
        dbus_value settings = dbus_array("{sa{sv}}");
        // Creates the "ipv6" setting that the method is then put into. In the nullptr case it
        // stays without a method.
        put_dns6(settings, {}, true);
        if (c.method != nullptr) {
            dict_set(*dict_find(settings, "ipv6"), "method", dbus_variant(dbus_string(c.method)));
        }
        EXPECT_EQ(ipv6_takes_servers(settings), c.takes);
    }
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
    // Automatic servers count only when the method provides them and they aren't ignored. With no
    // static servers, "auto" therefore shows some until the ignore flag is set, while "manual"
    // shows none even with the flag off.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " servers=" + std::to_string(c.servers.size()) +
                     " ignore=" + std::to_string(c.ignore_auto_dns));
        dbus_value settings = dbus_array("{sa{sv}}");
        // Has to come before the method is set, because it creates the "ipv4" setting, even for an
        // empty list with the flag off.
        put_dns(settings, c.servers, c.ignore_auto_dns);
        dict_set(*dict_find(settings, "ipv4"), "method", dbus_variant(dbus_string(c.method)));
        EXPECT_EQ(shows_servers(settings), c.expected);
    }
}

} // namespace
