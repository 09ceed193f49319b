/*
 * Decodes the datagrams of a link dump into interface_traffic rows. parse_link_dump walks the
 * netlink messages and passes each RTM_NEWLINK body to read_link, which walks its attributes for
 * the octet counters. Both loops check a length before stepping by it, and copy_out does each read
 * of a structure or counter.
 */
#include "workflows/linux/rtnetlink_links.h"

#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace {

// The offset is compared first because the subtraction is unsigned: offset 12 in 8 bytes would
// wrap to a huge remainder and pass.
template <typename T> bool copy_out(std::span<const std::byte> bytes, std::size_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Netlink messages and attributes start on 4-byte boundaries, while their length fields exclude
// the padding: 7 becomes 8, and 8 stays 8.
constexpr std::size_t align4(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

// Reads one link message's body: the interface header, then its attributes.
bool read_link(std::span<const std::byte> body, std::vector<interface_traffic>& links) {
    ifinfomsg info{};
    if (!copy_out(body, 0, info)) {
        return false;
    }
    interface_traffic link{static_cast<std::uint32_t>(info.ifi_index), 0, 0};
    bool have_64 = false;
    std::size_t offset = align4(sizeof info);
    while (offset < body.size()) {
        rtattr attribute{};
        // The lower bound on rta_len also keeps the loop moving: a length of 0 would leave the
        // offset where it is forever.
        if (!copy_out(body, offset, attribute) || attribute.rta_len < sizeof attribute ||
            attribute.rta_len > body.size() - offset) {
            return false;
        }
        const auto payload =
            body.subspan(offset + sizeof attribute, attribute.rta_len - sizeof attribute);
        // The top bits of the type field are flags, so they are masked off before comparing.
        const unsigned type = attribute.rta_type & NLA_TYPE_MASK;
        if (type == IFLA_STATS64) {
            std::uint64_t received = 0;
            std::uint64_t sent = 0;
            if (copy_out(payload, offsetof(rtnl_link_stats64, rx_bytes), received) &&
                copy_out(payload, offsetof(rtnl_link_stats64, tx_bytes), sent)) {
                link.received_octets = received;
                link.sent_octets = sent;
                have_64 = true;
            }
        } else if (type == IFLA_STATS && !have_64) {
            std::uint32_t received = 0;
            std::uint32_t sent = 0;
            if (copy_out(payload, offsetof(rtnl_link_stats, rx_bytes), received) &&
                copy_out(payload, offsetof(rtnl_link_stats, tx_bytes), sent)) {
                link.received_octets = received;
                link.sent_octets = sent;
            }
        }
        offset += align4(attribute.rta_len);
    }
    links.push_back(link);
    return true;
}

} // namespace

link_dump_part parse_link_dump(std::span<const std::byte> datagram, std::uint32_t sequence,
                               std::vector<interface_traffic>& links) {
    link_dump_part part;
    std::size_t offset = 0;
    while (offset < datagram.size() && !part.done) {
        nlmsghdr header{};
        if (!copy_out(datagram, offset, header) || header.nlmsg_len < sizeof header ||
            header.nlmsg_len > datagram.size() - offset) {
            part.malformed = true;
            return part;
        }
        const auto body =
            datagram.subspan(offset + sizeof header, header.nlmsg_len - sizeof header);
        // Messages with another sequence number belong to some other request; their lengths are
        // still checked, since the walk steps over them.
        if (header.nlmsg_seq == sequence) {
            if (header.nlmsg_type == NLMSG_DONE) {
                part.done = true;
            } else if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error{};
                if (!copy_out(body, 0, error)) {
                    part.malformed = true;
                    return part;
                }
                // The kernel sends errno values negated, so -1 is stored as 1.
                part.error = error.error < 0 ? -error.error : error.error;
                part.done = true;
            } else if (header.nlmsg_type == RTM_NEWLINK && !read_link(body, links)) {
                part.malformed = true;
                return part;
            }
        }
        // Padding may carry the offset past the end after the last message; the loop condition
        // then simply ends the walk.
        offset += align4(header.nlmsg_len);
    }
    return part;
}
