/*
 * Sends one DNS query over a new socket, waits for the reply that belongs to it and sorts the
 * outcome into an exchange_status. The query is taken from the request or built here, the socket
 * is set up and connected directly or through a relay, and only then is anything timed. After the
 * send, a loop hands each datagram from await_datagram to the request's callback or to read_reply
 * until one settles the exchange, time runs out, a stop is seen or the socket fails. Socket errors
 * are split into shortages of this machine and faults of one resolver, and measurement_end builds
 * on that split.
 */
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
#include <sys/time.h>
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

// Looks only at the `stop` flag, where null means the request cannot be stopped this way. The
// request's callback of the same name is asked separately, in the wait loop.
bool stop_requested(const dns_exchange_request& request) {
    return request.stop != nullptr && request.stop->load();
}

// A socket call of `step` that failed, judged as failed_with judges it.
dns_exchange_result failed(exchange_step step, int error = errno) {
    // The default argument reads errno where the call is written, so call this straight after the
    // socket call that failed, before anything can overwrite errno.
    auto result = failed_with(error);
    result.failed_at = step;
    return result;
}

// Here the caller picks the status, because a refused setting or a relay fault is not judged by
// errno the way failed_with does it.
dns_exchange_result failed_setting(exchange_step step, exchange_status status, int error = 0) {
    auto result = with_status(status, error);
    result.failed_at = step;
    return result;
}

int open_socket(const dns_exchange_request& request, int family) {
    // A negative protocol means an ordinary UDP socket; 0 already counts as a raw protocol number.
    if (request.raw_protocol >= 0) {
        return ::socket(family, SOCK_RAW | SOCK_CLOEXEC, request.raw_protocol);
    }
    return ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

// The socket settings a request asks for, in this order; the first the
// socket refuses names the step (errno tells why).
exchange_step apply_socket_settings(const dns_exchange_request& request, int family, int socket) {
    if (request.send_timeout_ms > 0) {
        // The microsecond field must stay below one million: 1500 ms becomes 1 s and 500000 us.
        const timeval timeout{request.send_timeout_ms / 1000,
                              (request.send_timeout_ms % 1000) * 1000};
        if (::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
            return exchange_step::send_timeout;
        }
    }
    // 0 leaves the system's default hop limit in place.
    if (request.hop_limit != 0) {
        const int hops = request.hop_limit;
        const int set =
            family == AF_INET6
                ? ::setsockopt(socket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops)
                : ::setsockopt(socket, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
        if (set != 0) {
            return exchange_step::hop_limit;
        }
    }
    if (request.dont_fragment) {
        // With this mode the kernel refuses a datagram larger than the known path MTU instead of
        // fragmenting it, so the failure shows up at the send.
        const int discover = IP_PMTUDISC_DO;
        if (::setsockopt(socket, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover) != 0) {
            return exchange_step::dont_fragment;
        }
    }
    return exchange_step::none;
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

// Tells whether an outcome should end the whole measurement. A stop, a local fault or an unusable
// request says nothing about the resolver and maps to a result code; an answer, silence or a
// refusal is a finding about this resolver and gives nothing.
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

// GRND_NONBLOCK makes the call fail while the kernel's random pool is not ready, instead of
// hanging. A signal retries; other errors return nothing and leave errno for the caller to report.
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

// The query must already hold its full 12-byte header, since bytes 10 and 11 are changed in place.
// The record goes at the very end, so nothing may be appended to another section afterwards.
void add_dnssec_ok(std::vector<std::uint8_t>& query) {
    // Root owner, TYPE OPT, CLASS the payload size, TTL with DO, no data.
    const std::uint8_t opt[] = {0, 0, 41, 0x04, 0xD0, 0, 0, 0x80, 0, 0, 0};
    query.insert(query.end(), std::begin(opt), std::end(opt));
    // ARCOUNT has to match the records present. It is rebuilt as one 16-bit number so that a carry
    // works: 0x00FF becomes 0x0100.
    const auto count = static_cast<std::uint16_t>((query[10] << 8 | query[11]) + 1);
    query[10] = static_cast<std::uint8_t>(count >> 8);
    query[11] = static_cast<std::uint8_t>(count & 0xFF);
}

dns_exchange_result exchange_dns_query(const dns_exchange_request& request) {
    // An explicit socket family wins over the server's. With a relay the socket is not connected
    // to the server address here, so the two may differ.
    const int family =
        request.socket_family != AF_UNSPEC ? request.socket_family : request.server.ss_family;
    if (family != AF_INET && family != AF_INET6) {
        return with_status(exchange_status::unusable);
    }
    if (stop_requested(request)) {
        return with_status(exchange_status::stopped);
    }
    // Owns the bytes that `query` views, so it has to outlive the wait loop, where read_reply
    // compares each datagram with the query. A query supplied by the caller is used as it is:
    // question and dnssec_ok then have no effect.
    std::optional<std::vector<std::uint8_t>> built;
    std::span<const std::uint8_t> query;
    if (request.query) {
        query = *request.query;
    } else {
        const auto id = random_query_id();
        if (!id) {
            return with_status(exchange_status::local_fault, errno);
        }
        built = build_dns_query(request.question, *id);
        if (!built) {
            return with_status(exchange_status::unusable);
        }
        if (request.dnssec_ok) {
            add_dnssec_ok(*built);
        }
        // Viewed only now, because the insert in add_dnssec_ok can move the vector's bytes.
        query = *built;
    }

    const file_descriptor socket(open_socket(request, family));
    if (!socket.valid()) {
        return failed(exchange_step::socket);
    }
    if (const auto step = apply_socket_settings(request, family, socket.get());
        step != exchange_step::none) {
        // A setting the socket refuses is the request's: nothing was sent.
        const int error = errno;
        // Unlike failed_with, this calls a refusal unusable, so measurement_end ends the
        // measurement instead of blaming the resolver.
        return failed_setting(step,
                              is_local_shortage(error) ? exchange_status::local_fault
                                                       : exchange_status::unusable,
                              error);
    }
    // What goes on the wire. `query` stays unframed, because replies are matched against it after
    // the relay's framing is removed.
    std::span<const std::uint8_t> datagram = query;
    if (request.relay != nullptr) {
        if (!request.relay->connect(socket.get())) {
            return failed_setting(exchange_step::relay, exchange_status::refused);
        }
        const auto framed = request.relay->frame(query);
        if (!framed) {
            return failed_setting(exchange_step::relay, exchange_status::unusable);
        }
        datagram = *framed;
    } else if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&request.server),
                         address_length(request.server)) != 0) {
        // Connecting a UDP socket sends nothing, but it looks up the route: an
        // address this host has no way to (no route, a prohibit or blackhole
        // route, a broadcast address) fails here, and only for this resolver.
        return failed(exchange_step::connect);
    }

    // This clock only supplies the elapsed figures. The deadline runs on steady_clock, so a clock
    // passed in the request does not change how long the wait lasts.
    probe_timing& clock = request.clock != nullptr ? *request.clock : system_probe_timing();
    std::vector<std::uint8_t> own_buffer;
    std::span<std::uint8_t> buffer = request.receive_buffer;
    if (buffer.empty()) {
        own_buffer.resize(receive_capacity);
        buffer = own_buffer;
    }
    // Taken before the send, so time spent inside send counts towards the elapsed figure, while
    // socket setup and the relay's connect do not.
    const std::int64_t t0 = clock.now_ns();
    if (::send(socket.get(), datagram.data(), datagram.size(), 0) !=
        static_cast<ssize_t>(datagram.size())) {
        return failed(exchange_step::send);
    }
    const auto timeout = std::chrono::milliseconds(request.timeout_ms);
    // Starts after the send, so a send that blocked does not eat into the time allowed for the
    // reply.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto elapsed_since_send = [&clock, t0] {
        return static_cast<double>(clock.now_ns() - t0) / 1e6;
    };

    dns_exchange_result result;
    int wake_descriptor = request.wake_descriptor;
    for (;;) {
        // Asked before every wait, so also after each wake and each rejected datagram.
        if (request.stop_requested && request.stop_requested()) {
            result.status = exchange_status::stopped;
            return result;
        }
        const auto waited = await_datagram(socket.get(), buffer, deadline, wake_descriptor);
        switch (waited.what) {
        case datagram_wait_result::kind::datagram:
            break;
        case datagram_wait_result::kind::timed_out:
            result.status = exchange_status::silent;
            result.elapsed_ms = elapsed_since_send();
            return result;
        case datagram_wait_result::kind::woken:
            if (request.stop_requested) {
                continue; // asked at the top; it drains the descriptor
            }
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
        // Read before unframing and parsing, so their cost stays out of the figure.
        const double elapsed = elapsed_since_send();
        // The third value is the number of bytes cut off: 5000 received into 4096 gives 904.
        received_datagram received{buffer.first(waited.length), waited.length,
                                   waited.full_length - waited.length, false, elapsed};
        if (request.relay != nullptr) {
            // unframe returns only a length, and the message becomes that many bytes from the
            // start of the buffer, so a relay must leave the payload there.
            if (const auto inside = request.relay->unframe(received.message)) {
                received.message = received.message.first(*inside);
            } else {
                received.relay_header_bad = true;
            }
        }
        // A callback takes over the whole decision: read_reply and the request's rule are skipped,
        // the reply field is not filled in, and a bad relay header reaches it as a flag.
        if (request.read_datagram) {
            switch (request.read_datagram(received)) {
            case datagram_verdict::answer:
                result.status = exchange_status::answered;
                result.elapsed_ms = elapsed;
                return result;
            case datagram_verdict::give_up:
                result.status = exchange_status::silent;
                result.elapsed_ms = elapsed;
                return result;
            case datagram_verdict::keep_waiting:
                ++result.rejected;
                break;
            }
        } else if (const auto reply = received.relay_header_bad
                                          ? std::nullopt
                                          : read_reply(received.message, query)) {
            // The first genuine reply ends the exchange even if it breaks the rule. NXDOMAIN under
            // the records rule is answered, with `wanted` false.
            result.status = exchange_status::answered;
            result.elapsed_ms = elapsed;
            result.reply = *reply;
            result.wanted = reply_meets(*reply, request.rule);
            return result;
        } else {
            // A datagram that is no reply to this query, such as one with another ID, is counted
            // and the wait goes on.
            ++result.rejected;
        }
        // Otherwise all datagrams share one deadline. With a 1000 ms timeout, a stray one at 900
        // ms leaves 100 ms; with this set, it starts another full 1000 ms.
        if (request.timeout_per_datagram) {
            deadline = std::chrono::steady_clock::now() + timeout;
        }
    }
}
