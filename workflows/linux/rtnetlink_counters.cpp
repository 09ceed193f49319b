/*
 * Reads the per-interface octet counters from the kernel with one rtnetlink link dump, bounded by
 * a deadline and a datagram count. read_interface_counters opens and connects the socket, then
 * dump_link_counters sends the request and alternates poll and recvmsg, handing each datagram to
 * parse_link_dump. Links are appended as they arrive, so a dump that fails midway leaves the
 * earlier ones in the vector.
 */
#include "workflows/interface_traffic.h"
#include "workflows/linux/rtnetlink_links.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Closes the descriptor on each return from read_interface_counters; dump_link_counters only
// borrows it.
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

// Rounds up, so 0.4 ms left waits 1 ms instead of becoming a 0 that ends the dump early. Past the
// deadline it gives 0, never a negative number, which poll would take as waiting without limit.
int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

counters_error dump_link_counters(int fd, const link_dump_limits& limits,
                                  std::vector<interface_traffic>& links) {
    const auto deadline = std::chrono::steady_clock::now() + limits.time_allowed;
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = link_dump_sequence;
    request.info.ifi_family = AF_UNSPEC;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. Only an
    // interrupted send is repeated.
    while (send(fd, &request, sizeof request, MSG_NOSIGNAL) < 0) {
        if (errno != EINTR) {
            return counters_error::request_failed;
        }
    }
    std::vector<std::byte> datagram(64 * 1024);
    // Counts only datagrams actually read. Interrupted or empty rounds go back to poll, where the
    // deadline, computed once before the request, bounds them.
    for (int received = 0; received < limits.max_datagrams;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, milliseconds_left(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return counters_error::receive_failed;
        }
        if (ready == 0) {
            return counters_error::timed_out;
        }
        iovec part{datagram.data(), datagram.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // Does not block even if poll's readiness proves false; a blocking read here could outlast
        // the deadline. EAGAIN leads back to poll.
        const ssize_t length = recvmsg(fd, &message, MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return counters_error::receive_failed;
        }
        ++received;
        if (length == 0 || (message.msg_flags & MSG_TRUNC) != 0) {
            return counters_error::malformed;
        }
        const auto result = parse_link_dump(
            std::span<const std::byte>(datagram.data(), static_cast<std::size_t>(length)),
            link_dump_sequence, links);
        if (result.malformed) {
            return counters_error::malformed;
        }
        // Has to precede the test of done, which is set for a kernel error as well; the errno
        // itself is not passed on.
        if (result.error != 0) {
            return counters_error::refused;
        }
        if (result.done) {
            return counters_error::none;
        }
    }
    return counters_error::out_of_datagrams;
}

counters_error read_interface_counters(std::vector<interface_traffic>& out) {
    socket_handle socket_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket_fd.get() < 0) {
        return counters_error::no_socket;
    }
    // Connected to the kernel, the socket takes datagrams from no one else.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) != 0) {
        return counters_error::no_socket;
    }
    return dump_link_counters(socket_fd.get(), link_dump_limits{}, out);
}
