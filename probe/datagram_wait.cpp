/*
 * Waits for one datagram by polling in a loop against a fixed deadline. Each turn works out the
 * time left, sleeps in ppoll on the socket and the optional wake descriptor, then tries one
 * receive that does not block. A turn that brings nothing starts over with the same deadline, so
 * retries do not lengthen the wait.
 */
#include "probe/datagram_wait.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

datagram_wait_result await_datagram(int socket, std::span<std::uint8_t> buffer,
                                    std::chrono::steady_clock::time_point deadline,
                                    int wake_descriptor) {
    using result = datagram_wait_result;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return result{result::kind::timed_out};
        }
        // The nanosecond field must stay below one second, so 2.5 s left becomes 2 s and 500000000
        // ns.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait{
            static_cast<time_t>(seconds.count()),
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        pollfd ready[2] = {{socket, POLLIN, 0}, {wake_descriptor, POLLIN, 0}};
        const int count = ::ppoll(ready, wake_descriptor >= 0 ? 2 : 1, &wait, nullptr);
        if (count < 0 && errno != EINTR) {
            return result{result::kind::failed, 0, 0, errno};
        }
        // Covers a signal and an expired poll alike; the clock check at the top tells them apart.
        if (count <= 0) {
            continue;
        }
        if (wake_descriptor >= 0 && ready[1].revents != 0) {
            return result{result::kind::woken};
        }
        // MSG_TRUNC makes recv give the datagram's real length, so a cut is seen.
        const auto length = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0) {
            // A socket reported readable can still have nothing to give, so this goes back to
            // polling.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return result{result::kind::failed, 0, 0, errno, true};
        }
        const auto full = static_cast<std::size_t>(length);
        // A 5000-byte datagram in a 4096-byte buffer gives a length of 4096 and a full length of
        // 5000.
        return result{result::kind::datagram, std::min(full, buffer.size()), full, 0};
    }
}
