// The link dump reader against hand-built datagrams, well formed and not.
#include "workflows/linux/rtnetlink_links.h"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace {

using bytes = std::vector<std::byte>;

template <typename T> void put(bytes& out, const T& value) {
    const auto* raw = reinterpret_cast<const std::byte*>(&value);
    out.insert(out.end(), raw, raw + sizeof value);
}

void pad(bytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(std::byte{0});
    }
}

bytes attribute(unsigned short type, const bytes& payload, int length_change = 0) {
    bytes out;
    put(out,
        rtattr{static_cast<unsigned short>(sizeof(rtattr) + payload.size() + length_change), type});
    out.insert(out.end(), payload.begin(), payload.end());
    pad(out);
    return out;
}

template <typename T> bytes as_bytes(const T& value) {
    bytes out;
    put(out, value);
    return out;
}

bytes stats64(std::uint64_t received, std::uint64_t sent) {
    rtnl_link_stats64 stats{};
    stats.rx_bytes = received;
    stats.tx_bytes = sent;
    return attribute(IFLA_STATS64, as_bytes(stats));
}

bytes stats32(std::uint32_t received, std::uint32_t sent) {
    rtnl_link_stats stats{};
    stats.rx_bytes = received;
    stats.tx_bytes = sent;
    return attribute(IFLA_STATS, as_bytes(stats));
}

bytes link_body(int index, const std::vector<bytes>& attributes) {
    ifinfomsg info{};
    info.ifi_index = index;
    bytes out = as_bytes(info);
    for (const auto& a : attributes) {
        out.insert(out.end(), a.begin(), a.end());
    }
    return out;
}

bytes message(std::uint16_t type, const bytes& body, std::uint32_t sequence = 7,
              int length_change = 0) {
    bytes out;
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof header + body.size() + length_change);
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    put(out, header);
    out.insert(out.end(), body.begin(), body.end());
    pad(out);
    return out;
}

bytes join(const std::vector<bytes>& parts) {
    bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

bytes error_body(int error) {
    nlmsgerr value{};
    value.error = error;
    return as_bytes(value);
}

TEST(parse_link_dump, reads_links_and_rejects_every_bad_length) {
    const std::uint64_t big = 0x1'0000'0005ull;
    const struct {
        const char* name;
        bytes datagram;
        std::vector<interface_traffic> links;
        bool done;
        int error;
        bool malformed;
    } cases[] = {
        {"64-bit counters",
         message(RTM_NEWLINK, link_body(2, {stats64(big, 9)})),
         {{2, big, 9}},
         false,
         0,
         false},
        {"32-bit counters only",
         message(RTM_NEWLINK, link_body(3, {stats32(40, 50)})),
         {{3, 40, 50}},
         false,
         0,
         false},
        {"64-bit wins in either order",
         join({message(RTM_NEWLINK, link_body(4, {stats32(1, 1), stats64(big, 2)})),
               message(RTM_NEWLINK, link_body(5, {stats64(big, 3), stats32(1, 1)}))}),
         {{4, big, 2}, {5, big, 3}},
         false,
         0,
         false},
        {"no counters",
         message(RTM_NEWLINK, link_body(6, {attribute(IFLA_MTU, as_bytes(1500))})),
         {{6, 0, 0}},
         false,
         0,
         false},
        {"short counters are passed over",
         message(RTM_NEWLINK, link_body(7, {attribute(IFLA_STATS64, bytes(8))})),
         {{7, 0, 0}},
         false,
         0,
         false},
        {"another dump's messages are ignored",
         message(RTM_NEWLINK, link_body(8, {stats64(1, 1)}), 99),
         {},
         false,
         0,
         false},
        {"links then the end",
         join({message(RTM_NEWLINK, link_body(9, {stats64(5, 6)})), message(NLMSG_DONE, bytes(4)),
               message(RTM_NEWLINK, link_body(10, {}))}),
         {{9, 5, 6}},
         true,
         0,
         false},
        {"kernel error", message(NLMSG_ERROR, error_body(-EPERM)), {}, true, EPERM, false},
        {"header shorter than a header",
         message(RTM_NEWLINK, link_body(2, {}), 7, -32),
         {},
         false,
         0,
         true},
        {"message longer than the datagram",
         message(RTM_NEWLINK, link_body(2, {}), 7, 64),
         {},
         false,
         0,
         true},
        {"truncated header", bytes(10), {}, false, 0, true},
        {"body shorter than the link header", message(RTM_NEWLINK, bytes(8)), {}, false, 0, true},
        {"attribute shorter than its header",
         message(RTM_NEWLINK, link_body(2, {attribute(IFLA_MTU, as_bytes(1), -6)})),
         {},
         false,
         0,
         true},
        {"attribute past its message",
         message(RTM_NEWLINK, link_body(2, {attribute(IFLA_MTU, as_bytes(1), 40)})),
         {},
         false,
         0,
         true},
        {"truncated error", message(NLMSG_ERROR, bytes(4)), {}, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte off alignment: every read must copy, never cast in place.
        bytes shifted(c.datagram.size() + 1);
        std::memcpy(shifted.data() + 1, c.datagram.data(), c.datagram.size());
        std::vector<interface_traffic> links;
        const auto part = parse_link_dump(std::span(shifted).subspan(1), 7, links);
        EXPECT_EQ(part.done, c.done);
        EXPECT_EQ(part.error, c.error);
        EXPECT_EQ(part.malformed, c.malformed);
        if (!c.malformed) {
            EXPECT_EQ(links, c.links);
        }
    }
}

} // namespace
