/*
 * Checks that the JSON resolver list under data/ can be read without a log line and holds only
 * canonical public addresses, none of them twice. Two address predicates do the judging, and the
 * first test tries them on known samples, so that a failure in the second can be put down to the
 * data. The second test looks at the list both as the dns_list the reader fills and as raw JSON,
 * because an entry the reader dropped shows only as a difference between the two counts.
 * VANTORO_SOURCE_DIR must name the directory that contains data/.
 */
#include "dnslist/dns_list_document.h"
#include "testing/recording_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// A public unicast address written the one canonical way: four decimal parts
// without leading zeros, and not in a private, shared, loopback, link-local,
// documentation, multicast or reserved range.
bool is_public_ipv4_literal(const std::string& text) {
    in_addr address{};
    char canonical[INET_ADDRSTRLEN];
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1 ||
        ::inet_ntop(AF_INET, &address, canonical, sizeof canonical) == nullptr ||
        text != canonical) {
        return false;
    }
    // In host order the first decimal part sits in the top byte, so a right shift leaves exactly
    // the network prefix.
    const std::uint32_t a = ntohl(address.s_addr);
    const struct {
        std::uint32_t network;
        int bits;
    } excluded[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},
        {0xA9FE0000, 16}, {0xAC100000, 12}, {0xC0000200, 24}, {0xC0A80000, 16},
        {0xC6120000, 15}, {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 3},
    };
    for (const auto& range : excluded) {
        if ((a >> (32 - range.bits)) == (range.network >> (32 - range.bits))) {
            return false;
        }
    }
    return true;
}

// A global unicast IPv6 address (2000::/3, not the documentation prefix)
// written in its canonical short form.
bool is_public_ipv6_literal(const std::string& text) {
    in6_addr address{};
    char canonical[INET6_ADDRSTRLEN];
    // The round trip rejects spellings that parse but are not the short form: 2400:3200:0::1
    // prints back as 2400:3200::1.
    if (::inet_pton(AF_INET6, text.c_str(), &address) != 1 ||
        ::inet_ntop(AF_INET6, &address, canonical, sizeof canonical) == nullptr ||
        text != canonical) {
        return false;
    }
    // The mask keeps the top three bits: 0x2a gives 0x20 and passes, 0xfd gives 0xe0 and fails.
    const bool global = (address.s6_addr[0] & 0xE0) == 0x20;
    const bool documentation = address.s6_addr[0] == 0x20 && address.s6_addr[1] == 0x01 &&
                               address.s6_addr[2] == 0x0d && address.s6_addr[3] == 0xb8;
    return global && !documentation;
}

TEST(shipped_list, checks_its_own_address_test) {
    for (const char* good : {"1.1.1.1", "223.5.5.5", "149.112.112.112"}) {
        EXPECT_TRUE(is_public_ipv4_literal(good)) << good;
    }
    for (const char* bad : {"", "1.1.1", "01.1.1.1", "1.1.1.1 ", "::1", "2606:4700::1111",
                            "10.0.0.1", "127.0.0.1", "192.168.1.1", "172.16.0.1", "100.64.0.1",
                            "169.254.1.1", "224.0.0.1", "255.255.255.255", "0.1.2.3"}) {
        EXPECT_FALSE(is_public_ipv4_literal(bad)) << bad;
    }
    for (const char* good : {"2400:3200::1", "2606:4700:4700::1111", "2a10:50c0::ad1:ff"}) {
        EXPECT_TRUE(is_public_ipv6_literal(good)) << good;
    }
    for (const char* bad : {"", "1.1.1.1", "::1", "fe80::1", "fd00::1", "ff02::1", "2001:db8::1",
                            "2400:3200:0::1", "2400:3200::0001"}) {
        EXPECT_FALSE(is_public_ipv6_literal(bad)) << bad;
    }
}

TEST(shipped_list, holds_well_known_public_resolvers_by_operator) {
    const auto path =
        std::filesystem::path(std::getenv("VANTORO_SOURCE_DIR")) / "data" / "dns_list.json";
    std::ifstream in(path, std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const nlohmann::json document = parse_dns_list_body(body);

    recording_log log;
    dns_list list;
    std::uint32_t unnamed_views = 0;
    ASSERT_EQ(read_dns_list_document(document, list, log, unnamed_views), result_code::success);
    EXPECT_EQ(log.lines(), std::vector<recording_log::line>{}) << "no field may be missing";

    for (const char* operator_name : {"AliDNS", "DNSPod", "114DNS", "Baidu", "Cloudflare", "Google",
                                      "Quad9", "OpenDNS", "AdGuard"}) {
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const dns_entry& entry) {
            return entry.view == operator_name;
        })) << operator_name;
    }
    // Shared by all views, so an address listed under two operators fails as well. Comparing
    // strings is enough because each address must also be in canonical form.
    std::set<std::string> seen;
    std::size_t entries = 0;
    for (const auto& view : document["data"]) {
        const std::string name = view["view_name"];
        SCOPED_TRACE(name);
        EXPECT_FALSE(view["info"].empty());
        for (const auto& resolver : view["info"]) {
            const std::string vip = resolver["vip"];
            EXPECT_TRUE(is_public_ipv4_literal(vip) || is_public_ipv6_literal(vip)) << vip;
            EXPECT_TRUE(seen.insert(vip).second) << vip << " is listed twice";
            EXPECT_FALSE(resolver["uptime"].get<std::string>().empty()) << vip;
            ++entries;
        }
    }
    // No view was dropped as a duplicate name, no entry as a duplicate address.
    EXPECT_EQ(view_count(list), document["data"].size());
    EXPECT_EQ(list.size(), entries);
    EXPECT_EQ(seen.size(), entries);
}

} // namespace
