#include "probe/dns_exchange.h"

#include "core/file_descriptor.h"
#include "probe/datagram_wait.h"
#include "probe/probe_timing.h"
#include "probe/socket_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/random.h>
#include <vector>

namespace {

// Room for any UDP reply a query without EDNS can draw, and more.
constexpr std::size_t receive_capacity = 4096;

dns_exchange_result with_status(exchange_status status, int error = 0) {
    dns_exchange_result result;
    result.status = status;
    result.error = error;
    return result;
}

// A socket call that failed: this machine's shortage, or this one resolver
// out of reach (see probe/socket_error.h for which errno is which).
dns_exchange_result failed_with(int error) {
    return with_status(
        is_local_shortage(error) ? exchange_status::local_fault : exchange_status::refused, error);
}

socklen_t address_length(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool stop_requested(const dns_exchange_request& request) {
    return request.stop != nullptr && request.stop->load();
}

} // namespace

std::optional<sockaddr_storage> dns_server_address(std::string_view literal, std::uint16_t port) {
    // inet_pton needs a terminated string; literals are short.
    const std::string text(literal);
    sockaddr_storage address{};
    auto& in4 = reinterpret_cast<sockaddr_in&>(address);
    if (inet_pton(AF_INET, text.c_str(), &in4.sin_addr) == 1) {
        if (in4.sin_addr.s_addr == INADDR_ANY) {
            return std::nullopt;
        }
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        return address;
    }
    address = {};
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
        if (IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr)) {
            return std::nullopt;
        }
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        return address;
    }
    return std::nullopt;
}

std::optional<result_code> measurement_end(exchange_status status) {
    switch (status) {
    case exchange_status::stopped:
        return result_code::stopped;
    case exchange_status::local_fault:
        return result_code::local_resource_failed;
    case exchange_status::unusable:
        return result_code::ping_dns_failed;
    case exchange_status::answered:
    case exchange_status::silent:
    case exchange_status::refused:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> random_query_id() {
    std::uint16_t id = 0;
    for (;;) {
        const auto got = ::getrandom(&id, sizeof id, GRND_NONBLOCK);
        if (got == static_cast<ssize_t>(sizeof id)) {
            return id;
        }
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
    }
}

dns_exchange_result exchange_dns_query(const dns_exchange_request& request) {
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

    const file_descriptor socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.valid()) {
        return failed_with(errno);
    }
    // Connecting a UDP socket sends nothing, but it looks up the route: an
    // address this host has no way to (no route, a prohibit or blackhole
    // route, a broadcast address) fails here, and only for this resolver.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&request.server),
                  address_length(request.server)) != 0) {
        return failed_with(errno);
    }

    probe_timing& clock = request.clock != nullptr ? *request.clock : system_probe_timing();
    std::vector<std::uint8_t> buffer(receive_capacity);
    const std::int64_t t0 = clock.now_ns();
    if (::send(socket.get(), query->data(), query->size(), 0) !=
        static_cast<ssize_t>(query->size())) {
        return failed_with(errno);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeout_ms);
    const auto elapsed_since_send = [&clock, t0] {
        return static_cast<double>(clock.now_ns() - t0) / 1e6;
    };

    dns_exchange_result result;
    int wake_descriptor = request.wake_descriptor;
    for (;;) {
        const auto waited = await_datagram(socket.get(), buffer, deadline, wake_descriptor);
        switch (waited.what) {
        case datagram_wait_result::kind::datagram:
            break;
        case datagram_wait_result::kind::timed_out:
            result.status = exchange_status::silent;
            result.elapsed_ms = elapsed_since_send();
            return result;
        case datagram_wait_result::kind::woken:
            if (stop_requested(request)) {
                result.status = exchange_status::stopped;
                return result;
            }
            // A descriptor that wakes without a stop is not ours to drain:
            // polling it again would spin, so the wait goes on without it.
            wake_descriptor = -1;
            continue;
        case datagram_wait_result::kind::failed:
            // An error the receive hands on is an ICMP error that came back;
            // a failed poll is this machine's.
            result.status = waited.from_receive && !is_local_shortage(waited.error)
                                ? exchange_status::refused
                                : exchange_status::local_fault;
            result.error = waited.error;
            result.elapsed_ms = elapsed_since_send();
            return result;
        }
        const double elapsed = elapsed_since_send();
        const auto reply =
            read_reply(std::span<const std::uint8_t>(buffer).first(waited.length), *query);
        if (!reply) {
            ++result.rejected;
            continue;
        }
        result.status = exchange_status::answered;
        result.elapsed_ms = elapsed;
        result.reply = *reply;
        result.wanted = reply_meets(*reply, request.rule);
        return result;
    }
}
