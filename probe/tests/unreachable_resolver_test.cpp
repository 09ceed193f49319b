// Resolvers this host cannot reach, made so by the kernel of a network
// namespace the test creates: routes that lead nowhere, a broadcast address,
// and ICMP errors that nftables' reject rules send back. Each is the one
// resolver's trouble and never this machine's.

#include "probe/dns_exchange.h"
#include "probe/dot_exchange.h"
#include "probe/dot_trust_store.h"
#include "probe/ping_dns.h"
#include "probe/uncached_lookup.h"
#include "probe_test_support.h"
#include "testing/network_namespace.h"
#include "words/result_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <signal.h>
#include <string>
#include <vector>

// Readable names in failure messages.
void PrintTo(exchange_status status, std::ostream* out) {
    static const char* const names[] = {"answered", "silent",      "stopped",
                                        "refused",  "local_fault", "unusable"};
    *out << names[static_cast<int>(status)];
}
void PrintTo(result_code code, std::ostream* out) {
    *out << to_int(code) << " (" << words::seed_result_text(code) << ")";
}

namespace {

// Runs each command with the shell; the first that fails is named.
std::string run_all(const std::vector<std::string>& commands) {
    for (const auto& command : commands) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            return "failed: " + command;
        }
    }
    return {};
}

bool nft_installed() {
    return std::system("command -v nft >/dev/null 2>&1") == 0;
}

// Routes that lead nowhere, beside loopback and one subnet on it. The
// namespace has no default route, so any other address has no route at all.
const std::vector<std::string> route_setup = {
    "ip addr add 10.53.0.1/24 dev lo",
    "ip route add prohibit 198.51.100.0/24",
    "ip route add blackhole 203.0.113.0/24",
    "ip route add unreachable 100.64.0.0/16",
    "ip -6 route add prohibit 2001:db8:1::/48",
    "ip -6 route add blackhole 2001:db8:2::/48",
    "ip -6 route add unreachable 2001:db8:3::/48",
};

// Addresses on loopback whose queries the kernel refuses with an ICMP error
// of the rule's kind, as a resolver's host or a router on the way would.
const std::vector<std::string> reject_setup = {
    "ip -6 addr add fd00:53::6/128 dev lo",
    "ip -6 addr add fd00:53::7/128 dev lo",
    "nft add table inet reject_test",
    "nft 'add chain inet reject_test input { type filter hook input priority 0; }'",
    "nft add rule inet reject_test input ip daddr 127.0.3.1 udp dport 53 "
    "reject with icmp type prot-unreachable",
    "nft add rule inet reject_test input ip daddr 127.0.3.2 udp dport 53 "
    "reject with icmp type admin-prohibited",
    // Code 8, host isolated, has no name in nft.
    "nft add rule inet reject_test input ip daddr 127.0.3.3 udp dport 53 reject with icmp type 8",
    "nft add rule inet reject_test input ip daddr 127.0.3.4 udp dport 53 "
    "reject with icmp type host-unreachable",
    "nft add rule inet reject_test input ip6 daddr fd00:53::6 udp dport 53 "
    "reject with icmpv6 type admin-prohibited",
    "nft add rule inet reject_test input ip6 daddr fd00:53::7 udp dport 53 "
    "reject with icmpv6 type reject-route",
};

class unreachable_resolver_test : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto failure = enter_private_network_namespace(); !failure.empty()) {
            GTEST_SKIP() << failure;
        }
        ASSERT_EQ(run_all(route_setup), "");
    }

    scripted_timing pauses_skipped;
};

struct unreachable_case {
    const char* what;
    const char* address;
    exchange_status status;
    int error; // 0 for silence
};

void expect_resolver_trouble(const unreachable_case& c) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.address + ")");
    dns_exchange_request request;
    request.server = *dns_server_address(c.address);
    request.question = dns_question{"www.vantoro.test"};
    request.timeout_ms = 300;
    const auto result = exchange_dns_query(request);
    EXPECT_EQ(result.status, c.status) << std::strerror(result.error);
    EXPECT_EQ(result.error, c.error) << std::strerror(result.error);

    // The measurements built on the exchange go on: the resolver failed,
    // this machine did not.
    std::uint32_t average = 0;
    EXPECT_EQ(ping_dns(ping_dns_request{c.address, "www.vantoro.test", nullptr, 3, 300}, average),
              result_code::ping_dns_failed);
    uncached_request uncached;
    uncached.address = c.address;
    uncached.zone = "nx.vantoro.test";
    uncached.timeout_ms = 300;
    uncached_result lookups;
    EXPECT_EQ(measure_uncached(uncached, lookups), result_code::success);
    EXPECT_EQ(lookups.lost, uncached.count);
}

TEST_F(unreachable_resolver_test, a_route_that_leads_nowhere_fails_that_resolver_only) {
    const unreachable_case cases[] = {
        {"no route at all", "192.0.2.53", exchange_status::refused, ENETUNREACH},
        {"the subnet's broadcast", "10.53.0.255", exchange_status::refused, EACCES},
        {"a prohibit route", "198.51.100.53", exchange_status::refused, EACCES},
        {"a blackhole route", "203.0.113.53", exchange_status::refused, EINVAL},
        {"an unreachable route", "100.64.0.53", exchange_status::refused, EHOSTUNREACH},
        {"an IPv6 prohibit route", "2001:db8:1::53", exchange_status::refused, EACCES},
        {"an IPv6 blackhole route", "2001:db8:2::53", exchange_status::refused, EINVAL},
        {"an IPv6 unreachable route", "2001:db8:3::53", exchange_status::refused, EHOSTUNREACH},
        {"no IPv6 route", "2001:db8:99::53", exchange_status::refused, ENETUNREACH},
    };
    for (const auto& c : cases) {
        expect_resolver_trouble(c);
    }
}

TEST_F(unreachable_resolver_test, an_icmp_error_fails_that_resolver_only) {
    if (!nft_installed()) {
        GTEST_SKIP() << "nft is not installed (package nftables)";
    }
    ASSERT_EQ(run_all(reject_setup), "");
    const unreachable_case cases[] = {
        {"protocol unreachable", "127.0.3.1", exchange_status::refused, ENOPROTOOPT},
        {"administratively prohibited", "127.0.3.2", exchange_status::refused, EHOSTUNREACH},
        {"host isolated", "127.0.3.3", exchange_status::refused, ENONET},
        // Linux keeps a soft error from the socket: to a program, silence.
        {"host unreachable", "127.0.3.4", exchange_status::silent, 0},
        {"ICMPv6 admin prohibited", "fd00:53::6", exchange_status::refused, EACCES},
        {"ICMPv6 reject route", "fd00:53::7", exchange_status::refused, EACCES},
    };
    for (const auto& c : cases) {
        expect_resolver_trouble(c);
    }
}

// A router on the way that refuses: a second namespace, joined by a veth
// pair, forwards to nowhere for the resolvers' prefixes and answers with the
// kernel's own ICMP errors.
TEST_F(unreachable_resolver_test, an_icmp_error_from_a_router_fails_that_resolver_only) {
    std::FILE* started = ::popen("unshare --net sleep 600 >/dev/null 2>&1 & echo $!", "r");
    ASSERT_NE(started, nullptr);
    int router = 0;
    const bool read = std::fscanf(started, "%d", &router) == 1;
    ::pclose(started);
    ASSERT_TRUE(read && router > 0);
    const std::string in_router = "nsenter -t " + std::to_string(router) + " -n ";
    const auto setup = run_all({
        "ip link add client0 type veth peer name router0",
        "ip link set router0 netns " + std::to_string(router),
        "ip addr add 10.77.0.1/24 dev client0",
        "ip -6 addr add fd77::1/64 dev client0 nodad",
        "ip link set client0 up",
        in_router + "ip link set lo up",
        in_router + "ip addr add 10.77.0.2/24 dev router0",
        in_router + "ip -6 addr add fd77::2/64 dev router0 nodad",
        in_router + "ip link set router0 up",
        in_router + "sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1",
        in_router + "ip route add prohibit 198.18.0.0/16",
        in_router + "ip -6 route add prohibit 2001:db8:77::/48",
        "ip route add 198.18.0.0/16 via 10.77.0.2",
        "ip -6 route add 2001:db8:77::/48 via fd77::2",
    });
    if (setup.empty()) {
        const unreachable_case cases[] = {
            {"a router's administratively prohibited", "198.18.0.53", exchange_status::refused,
             EHOSTUNREACH},
            {"a router's ICMPv6 admin prohibited", "2001:db8:77::53", exchange_status::refused,
             EACCES},
        };
        for (const auto& c : cases) {
            expect_resolver_trouble(c);
        }
    }
    ::kill(router, SIGKILL);
    ASSERT_EQ(setup, "");
}

// DNS over TLS connects with TCP through the same routes.
TEST_F(unreachable_resolver_test, a_dot_server_without_a_route_is_refused) {
    const dot_trust_store trust;
    for (const char* address : {"192.0.2.53", "198.51.100.53", "203.0.113.53", "2001:db8:1::53"}) {
        SCOPED_TRACE(address);
        dot_request request;
        request.trust = &trust;
        request.address = address;
        request.tls_name = "dns.vantoro.test";
        request.test_domain = "www.vantoro.test";
        request.timeout_ms = 1000;
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), dot_status::refused) << std::strerror(result.error);
        EXPECT_EQ(result.step, dot_step::connect);
        EXPECT_EQ(dot_measurement_end(result.status), std::nullopt);
    }
}

} // namespace
