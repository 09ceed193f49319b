// The link dump reader against hand-built datagrams, well formed and not, and
// the dump itself against a scripted kernel on the other end of a socket pair.
#include "workflows/linux/rtnetlink_links.h"

#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using bytes = std::vector<std::byte>;

// Appends the object's raw bytes in host byte order, which is what netlink uses. T must be
// trivially copyable, and the stats and header structs are zeroed before they get here so that no
// stray values reach a datagram.
template <typename T> void put(bytes& out, const T& value) {
    const auto* raw = reinterpret_cast<const std::byte*>(&value);
    out.insert(out.end(), raw, raw + sizeof value);
}

// Netlink aligns both messages and attributes to 4 bytes. The count starts at the front of `out`,
// so each piece is padded on its own before it is joined to others; the pieces then stay aligned
// wherever they land.
void pad(bytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(std::byte{0});
    }
}

// `length_change` falsifies only the length written in the header; the payload keeps its real
// size. That is how the malformed cases make the two disagree.
bytes attribute(unsigned short type, const bytes& payload, int length_change = 0) {
    bytes out;
    put(out,
        rtattr{static_cast<unsigned short>(sizeof(rtattr) + payload.size() + length_change), type});
    out.insert(out.end(), payload.begin(), payload.end());
    // Padding comes after the length is fixed, so the stored length never counts it, as the rtattr
    // format requires.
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

// The link header is 16 bytes and each attribute arrives already padded, so plain concatenation
// puts every attribute on a 4-byte boundary.
bytes link_body(int index, const std::vector<bytes>& attributes) {
    ifinfomsg info{};
    info.ifi_index = index;
    bytes out = as_bytes(info);
    for (const auto& a : attributes) {
        out.insert(out.end(), a.begin(), a.end());
    }
    return out;
}

// The default sequence 7 is the one the parser test asks for. As in `attribute`, `length_change`
// alters the claimed length and leaves the bytes alone.
bytes message(std::uint16_t type, const bytes& body, std::uint32_t sequence = 7,
              int length_change = 0) {
    bytes out;
    nlmsghdr header{};
    // Covers header and body but not the padding: a link with one 4-byte attribute gives 16 + 16 +
    // 8 = 40.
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

// The kernel reports failures as negative errno values, so callers pass -EPERM here and expect a
// positive EPERM from the parser.
bytes error_body(int error) {
    nlmsgerr value{};
    value.error = error;
    return as_bytes(value);
}

TEST(parse_link_dump, reads_links_and_rejects_every_bad_length) {
    // Needs 33 bits: a reader that squeezed the counter through 32 bits would return 5, and the
    // 64-bit cases would fail.
    const std::uint64_t big = 0x1'0000'0005ull;
    const struct {
        const char* name;
        bytes datagram;
        std::vector<interface_traffic> links;
        // True for a kernel error as well as for NLMSG_DONE, since either one finishes the dump. A
        // link placed after the end must not be reported.
        bool done;
        int error;
        // The bad lengths worked out: 16 + 16 - 32 claims 0 bytes, on which a loop stepping by
        // length would never advance; 32 + 64 claims 96 bytes of a 32-byte datagram; 4 + 4 - 6
        // claims a 2-byte attribute, less than its own header; 4 + 4 + 40 claims 48 bytes where 8
        // remain.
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
        // Links gathered before the break are left unspecified, so a malformed case checks only
        // the flags.
        if (!c.malformed) {
            EXPECT_EQ(links, c.links);
        }
    }
}

// A kernel on the other end of a socket pair: it has queued `answers` before
// the dump starts, and never says more.
class scripted_kernel {
public:
    // Datagram sockets keep message boundaries, so each `queue` call reaches the dump as one
    // separate receive, as netlink would deliver it. If the pair cannot be made, `caller()` is
    // negative and the tests stop on that.
    scripted_kernel() {
        if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ends[0] = ends[1] = -1;
        }
        // Room for the largest answer a case queues.
        const int room = 1 << 20;
        setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    // The object owns both descriptors; a copy would close them a second time.
    scripted_kernel(const scripted_kernel&) = delete;
    scripted_kernel& operator=(const scripted_kernel&) = delete;
    ~scripted_kernel() {
        close(ends[0]);
        close(ends[1]);
    }
    // True only if the whole datagram was accepted. One too large for the send buffer fails here
    // instead of arriving cut short.
    bool queue(const bytes& datagram) {
        return send(ends[1], datagram.data(), datagram.size(), 0) ==
               static_cast<ssize_t>(datagram.size());
    }
    // The request the dump sent, as the kernel would read it.
    bytes request() {
        bytes buffer(4096);
        // Without MSG_DONTWAIT a dump that sent nothing would hang the test; this way the result
        // is empty and the size check in the test fails.
        const ssize_t got = recv(ends[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
        buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return buffer;
    }
    // Lent, not handed over: the destructor still closes it.
    int caller() const { return ends[0]; }

private:
    int ends[2];
};

TEST(dump_link_counters, ends_as_the_kernel_answers_and_within_its_bounds) {
    // Answers must carry the dump's own sequence number, because the parser skips messages with
    // any other.
    constexpr std::uint32_t seq = link_dump_sequence;
    // Counters derive from the index, so a mixed-up link shows: link(2) must come back as {2, 200,
    // 2}.
    const auto link = [](int index) {
        return message(RTM_NEWLINK, link_body(index, {stats64(100u * index, index)}), seq);
    };
    const auto done = message(NLMSG_DONE, bytes(4), seq);
    const struct {
        const char* name;
        std::vector<bytes> answers;
        counters_error expected;
        // Links read before a timeout or before the datagram limit stay in the output, so those
        // cases list them too.
        std::vector<interface_traffic> links;
    } cases[] = {
        {"links over two datagrams, then the end",
         {join({link(1), link(2)}), join({link(3), done})},
         counters_error::none,
         {{1, 100, 1}, {2, 200, 2}, {3, 300, 3}}},
        {"no links at all", {done}, counters_error::none, {}},
        // A kernel that never answers must not hold the caller.
        {"no answer", {}, counters_error::timed_out, {}},
        {"answers stop before the end", {link(1)}, counters_error::timed_out, {{1, 100, 1}}},
        {"more datagrams than allowed, none the end",
         {link(1), link(2), link(3), link(4)},
         counters_error::out_of_datagrams,
         {{1, 100, 1}, {2, 200, 2}, {3, 300, 3}}},
        {"the end in the last datagram allowed",
         {link(1), link(2), done},
         counters_error::none,
         {{1, 100, 1}, {2, 200, 2}}},
        {"kernel error",
         {message(NLMSG_ERROR, error_body(-EPERM), seq)},
         counters_error::refused,
         {}},
        {"broken message", {bytes(10)}, counters_error::malformed, {}},
        {"datagram larger than the buffer", {bytes(70000)}, counters_error::malformed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case, so that datagrams left unread, such as the fourth link beyond
        // the limit, cannot leak into the next one.
        scripted_kernel kernel;
        ASSERT_GE(kernel.caller(), 0);
        // Everything is queued up front because the dump runs on this same thread and nobody could
        // answer during it.
        for (const auto& answer : c.answers) {
            ASSERT_TRUE(kernel.queue(answer));
        }
        std::vector<interface_traffic> links;
        // At most 200 ms of waiting and three datagrams. The wait is short because the silent
        // cases use it up in full; the count is what makes four queued links fail while an end in
        // third place succeeds.
        const link_dump_limits limits{std::chrono::milliseconds(200), 3};
        EXPECT_EQ(dump_link_counters(kernel.caller(), limits, links), c.expected);
        if (c.expected != counters_error::malformed) {
            EXPECT_EQ(links, c.links);
        }

        // The socket holds the request until it is read, so it can be checked after the dump, for
        // failed dumps too.
        const auto request = kernel.request();
        nlmsghdr header{};
        // Must stop the test here: the copy below would read past the end of a shorter request.
        ASSERT_GE(request.size(), sizeof header);
        std::memcpy(&header, request.data(), sizeof header);
        EXPECT_EQ(header.nlmsg_type, RTM_GETLINK);
        // Compared for equality, so an extra flag fails as surely as a missing one.
        EXPECT_EQ(header.nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
        EXPECT_EQ(header.nlmsg_seq, seq);
    }
}

TEST(dump_link_counters, a_closed_kernel_end_fails_the_request) {
    scripted_kernel kernel;
    ASSERT_GE(kernel.caller(), 0);
    // Shuts the sending direction of the dump's own end: the descriptor stays valid, but sending
    // the request fails.
    ASSERT_EQ(shutdown(kernel.caller(), SHUT_WR), 0);
    std::vector<interface_traffic> links;
    // Nothing is queued, so a dump that overlooked the failed send would end as timed_out instead.
    EXPECT_EQ(dump_link_counters(kernel.caller(), link_dump_limits{}, links),
              counters_error::request_failed);
}

} // namespace
