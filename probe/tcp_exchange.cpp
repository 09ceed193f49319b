#include "probe/tcp_exchange.h"

#include "core/file_descriptor.h"
#include "probe/probe_timing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

dns_exchange_result with_status(exchange_status status, int error = 0) {
    dns_exchange_result result;
    result.status = status;
    result.error = error;
    return result;
}

// Waits until `events` on the socket, the wake descriptor, or the deadline.
enum class waited { ready, timed_out, woken, failed };

waited wait_for(int socket, short events, int wake_descriptor, clock_type::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
        if (left.count() <= 0) {
            return waited::timed_out;
        }
        pollfd watched[2] = {{socket, events, 0}, {wake_descriptor, POLLIN, 0}};
        const int count =
            ::poll(watched, wake_descriptor >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return waited::failed;
        }
        if (count == 0) {
            continue;
        }
        if (wake_descriptor >= 0 && (watched[1].revents & POLLIN) != 0) {
            return waited::woken;
        }
        if (watched[0].revents != 0) {
            return waited::ready;
        }
    }
}

bool stop_requested(const dns_exchange_request& request) {
    return request.stop != nullptr && request.stop->load();
}

exchange_status status_of_socket_error(int error) {
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return exchange_status::refused;
    case ETIMEDOUT:
        return exchange_status::silent;
    default:
        return exchange_status::local_fault;
    }
}

} // namespace

dns_exchange_result exchange_dns_query_tcp(const dns_exchange_request& request) {
    const int family = request.server.ss_family;
    if (family != AF_INET && family != AF_INET6) {
        return with_status(exchange_status::unusable);
    }
    if (stop_requested(request)) {
        return with_status(exchange_status::stopped);
    }
    const auto id = random_query_id();
    if (!id) {
        return with_status(exchange_status::local_fault, errno);
    }
    const auto query = build_dns_query(request.question, *id);
    if (!query) {
        return with_status(exchange_status::unusable);
    }
    const file_descriptor socket(
        ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.valid()) {
        return with_status(exchange_status::local_fault, errno);
    }
    probe_timing& clock = request.clock != nullptr ? *request.clock : system_probe_timing();
    const std::int64_t t0 = clock.now_ns();
    const auto deadline = clock_type::now() + std::chrono::milliseconds(request.timeout_ms);
    const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    int wake_descriptor = request.wake_descriptor;
    const auto wait = [&](short events) -> std::optional<dns_exchange_result> {
        for (;;) {
            switch (wait_for(socket.get(), events, wake_descriptor, deadline)) {
            case waited::ready:
                return std::nullopt;
            case waited::timed_out:
                return with_status(exchange_status::silent);
            case waited::failed:
                return with_status(exchange_status::local_fault, errno);
            case waited::woken:
                if (stop_requested(request)) {
                    return with_status(exchange_status::stopped);
                }
                wake_descriptor = -1;
            }
        }
    };
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&request.server), length) != 0) {
        if (errno != EINPROGRESS) {
            return with_status(status_of_socket_error(errno), errno);
        }
        if (auto ended = wait(POLLOUT)) {
            return *ended;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return with_status(status_of_socket_error(error), error);
        }
    }
    std::vector<std::uint8_t> framed;
    framed.push_back(static_cast<std::uint8_t>(query->size() >> 8));
    framed.push_back(static_cast<std::uint8_t>(query->size() & 0xFF));
    framed.insert(framed.end(), query->begin(), query->end());
    // A query is far smaller than any socket buffer: one send takes it.
    if (::send(socket.get(), framed.data(), framed.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(framed.size())) {
        return with_status(status_of_socket_error(errno), errno);
    }
    // The length first, then the message; a reply longer than this is cut
    // and read no further (its header and question are what is checked).
    std::vector<std::uint8_t> reply;
    std::size_t wanted = 2;
    std::array<std::uint8_t, 4096> buffer{};
    while (reply.size() < wanted) {
        if (auto ended = wait(POLLIN)) {
            ended->elapsed_ms = static_cast<double>(clock.now_ns() - t0) / 1e6;
            return *ended;
        }
        const auto got =
            ::recv(socket.get(), buffer.data(), std::min(buffer.size(), wanted - reply.size()), 0);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return with_status(status_of_socket_error(errno), errno);
        }
        if (got == 0) {
            return with_status(exchange_status::refused, ECONNRESET);
        }
        reply.insert(reply.end(), buffer.begin(), buffer.begin() + got);
        if (wanted == 2 && reply.size() == 2) {
            wanted = 2 + (static_cast<std::size_t>(reply[0]) << 8 | reply[1]);
            if (wanted == 2) {
                return with_status(exchange_status::refused);
            }
        }
    }
    dns_exchange_result result;
    result.elapsed_ms = static_cast<double>(clock.now_ns() - t0) / 1e6;
    const auto parsed = read_reply(std::span<const std::uint8_t>(reply).subspan(2), *query);
    if (!parsed) {
        result.status = exchange_status::silent;
        result.rejected = 1;
        return result;
    }
    result.status = exchange_status::answered;
    result.reply = *parsed;
    result.wanted = reply_meets(*parsed, request.rule);
    return result;
}
