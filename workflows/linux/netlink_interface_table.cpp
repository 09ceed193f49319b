/*
 * Serves the interface table by asking the kernel for a link dump over rtnetlink and laying the
 * links out in the caller's buffer. Each get_if_table call runs dump_links afresh, which sends one
 * request and feeds the kernel's datagrams to parse_link_dump until the end marker, an error or
 * the datagram bound. The row count is known only then, so the buffer is checked after the dump.
 */
#include "workflows/interface_traffic.h"
#include "workflows/linux/rtnetlink_links.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t error_gen_failure = 31;
// A dump of even thousands of links takes far fewer datagrams than this; the
// bound only keeps a misbehaving socket from holding the caller forever.
constexpr int max_datagrams = 100000;

// Owns the descriptor, so each return from dump_links closes it. Copying is deleted because two
// owners would close the same number twice.
class socket_handle {
public:
    explicit socket_handle(int descriptor) : fd(descriptor) {}
    socket_handle(const socket_handle&) = delete;
    socket_handle& operator=(const socket_handle&) = delete;
    ~socket_handle() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int get() const { return fd; }

private:
    int fd;
};

// The platform error number for a failed system call; never the value that
// means "buffer too small".
std::uint32_t platform_error(int error_number) {
    // get_if_table takes 0 as success, so an error number of 0 or below must not pass through as
    // it is: 0 becomes 31.
    if (error_number <= 0 ||
        static_cast<std::uint32_t>(error_number) == error_insufficient_buffer) {
        return error_gen_failure;
    }
    return static_cast<std::uint32_t>(error_number);
}

std::uint32_t dump_links(std::vector<interface_traffic>& links) {
    socket_handle socket_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket_fd.get() < 0) {
        return platform_error(errno);
    }
    constexpr std::uint32_t sequence = 1;
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.info.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(socket_fd.get(), &request, sizeof request, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return platform_error(errno);
    }
    std::vector<std::byte> datagram(64 * 1024);
    for (int received = 0; received < max_datagrams; ++received) {
        sockaddr_nl sender{};
        iovec part{datagram.data(), datagram.size()};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t length = recvmsg(socket_fd.get(), &message, 0);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return platform_error(errno);
        }
        // A cut datagram has lost part of its messages, so the dump fails rather than yield a
        // table with links left out.
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            return platform_error(EMSGSIZE);
        }
        if (sender.nl_pid != 0) {
            continue; // only the kernel answers a dump
        }
        const auto result = parse_link_dump(
            std::span<const std::byte>(datagram.data(), static_cast<std::size_t>(length)), sequence,
            links);
        if (result.malformed) {
            return platform_error(EBADMSG);
        }
        // Comes before the test of done: parse_link_dump sets done along with an error, and a
        // refused dump would otherwise return 0.
        if (result.error != 0) {
            return platform_error(result.error);
        }
        if (result.done) {
            return 0;
        }
    }
    return platform_error(ETIMEDOUT);
}

class netlink_interface_table final : public interface_table {
public:
    std::uint32_t get_if_table(std::byte* buffer, std::uint32_t& size, bool sorted) override {
        std::vector<interface_traffic> links;
        const std::uint32_t status = dump_links(links);
        if (status != 0) {
            return status;
        }
        if (sorted) {
            std::ranges::sort(links, {}, &interface_traffic::interface_index);
        }
        // The count comes from this call's own dump. If a caller makes room for 3 rows and a
        // fourth link appears before its next call, that call reports the larger size again.
        const std::size_t needed = if_table_size(links.size());
        if (size < needed) {
            size = static_cast<std::uint32_t>(needed);
            return error_insufficient_buffer;
        }
        // Tested after the size, so a null buffer with too small a size still learns how much is
        // needed.
        if (buffer == nullptr) {
            return error_invalid_parameter;
        }
        const if_table_header header{static_cast<std::uint32_t>(links.size()), 0};
        std::memcpy(buffer, &header, sizeof header);
        for (std::size_t i = 0; i < links.size(); ++i) {
            const if_table_row row{links[i].interface_index, 0, links[i].received_octets,
                                   links[i].sent_octets};
            // The size of a table with i rows serves as the offset of row i. Copying the bytes
            // asks no alignment of the caller's buffer.
            std::memcpy(buffer + if_table_size(i), &row, sizeof row);
        }
        return 0;
    }
};

} // namespace

interface_table& system_interface_table() {
    // Built on the first call and then shared by all callers. Each dump keeps its socket and links
    // in locals, so calls pass nothing on to one another.
    static netlink_interface_table table;
    return table;
}
