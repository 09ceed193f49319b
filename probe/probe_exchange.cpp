/*
 * Carries a DNS query from socket to statistics. probe_exchange opens and configures the sockets,
 * builds the message, connects directly or through the SOCKS slots, and takes the time from just
 * before send until recv returns. With validation on, a direct answer to a query whose ID the
 * engine chose goes through answer_passes_check, and mismatches are read past until the time is
 * up. An accepted answer updates the shared probe_config through count_answer; a lost one leaves
 * those statistics alone and still returns 0, so the run goes on.
 */
#include "probe/probe_exchange.h"

#include "probe/probe_config.h"
#include "probe/probe_extensions.h"
#include "probe/probe_output.h"
#include "probe/probe_query.h"
#include "probe/probe_timing.h"
#include "probe/socket_handle.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr double clock_frequency = 1e9; // the clock counts nanoseconds
constexpr std::size_t header_size = 12;
// Anything shorter counts as no answer. The type is signed so that the -1 of a failed recv falls
// below it too.
constexpr long shortest_answer = 20;

// Reads network byte order: 0x12 0x34 gives 0x1234. The caller must make sure that offset + 1 is
// inside the span.
std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

double elapsed_ms(std::int64_t t0, std::int64_t t1) {
    return static_cast<double>(t1 - t0) * 1000.0 / clock_frequency;
}

// A datagram that arrived but was too short gives 0, so a stale errno is not printed beside its
// size.
int last_error(long received) {
    return received < 0 ? errno : 0;
}

// Both live until probe_exchange returns. A SOCKS UDP association ends with its TCP connection, so
// the control socket has to stay open while the answer is awaited.
struct request_sockets {
    socket_handle control; // TCP to the SOCKS server
    socket_handle working; // carries the query
};

int open_sockets(const probe_config& config, int family, request_sockets& sockets) {
    if (config.has_socks_server()) {
        sockets.control = socket_handle(::socket(family, SOCK_STREAM, IPPROTO_TCP));
        if (!sockets.control.valid()) {
            probe_print("Socket initialization error, error code is %d.\n", errno);
            return 1;
        }
        sockets.working = socket_handle(::socket(family, SOCK_DGRAM, IPPROTO_UDP));
    } else if (config.raw_socket && config.raw_data) {
        sockets.working = socket_handle(::socket(family, SOCK_RAW, config.port));
    } else {
        sockets.working = socket_handle(::socket(family, SOCK_DGRAM, IPPROTO_UDP));
    }
    if (!sockets.working.valid()) {
        probe_print("Socket initialization error, error code is %d.\n", errno);
        return 1;
    }
    return 0;
}

int set_socket_options(const probe_config& config, int family, int fd) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A zero
    // timeval would mean waiting without limit.
    const timeval timeout{config.timeout_ms / 1000, (config.timeout_ms % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        probe_print("Set UDP socket timeout error, error code is %d.\n", errno);
        return 1;
    }
    // Zero leaves the system's default hop count in place.
    if (config.hop_limit != 0) {
        const int hops = static_cast<int>(config.hop_limit);
        const int result = family == AF_INET6
                               ? setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops)
                               : setsockopt(fd, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
        if (result != 0) {
            probe_print("Set HopLimit or TTL flag error, error code is %d.\n", errno);
            return 1;
        }
    }
    if (config.family != AF_INET6 && config.dont_fragment) {
        // Sets the DF bit and makes the kernel refuse a datagram larger than the path MTU instead
        // of fragmenting it.
        const int discover = IP_PMTUDISC_DO;
        if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover) != 0) {
            probe_print("Set \"Don't Fragment\" flag error, error code is %d.\n", errno);
            return 1;
        }
    }
    return 0;
}

// Runs once per accepted answer. `message` must be the bare DNS message, with the SOCKS header
// already removed, because the printers get it as it is.
void count_answer(probe_config& config, std::span<const std::uint8_t> message, double elapsed) {
    const auto& extensions = current_probe_extensions();
    const auto print_to_both = [&](auto printer) {
        if (printer == nullptr) {
            return;
        }
        printer(message.data(), message.size(), probe_console());
        if (config.output_file != nullptr) {
            printer(message.data(), message.size(), config.output_file);
        }
    };
    if (config.show_result) {
        print_to_both(extensions.print_response);
    }
    if (config.show_hex) {
        print_to_both(extensions.print_response_hex);
    }
    config.received_count += 1;
    config.total_ms += elapsed;
    // A maximum of 0 marks the first answer, which sets both limits and so replaces the minimum
    // preset by probe_main. Times of 30, 20 and 45 ms give 30/30, then minimum 20, then maximum
    // 45.
    if (config.max_ms == 0) {
        config.max_ms = config.min_ms = elapsed;
    } else if (elapsed < config.min_ms) {
        config.min_ms = elapsed;
    } else if (elapsed > config.max_ms) {
        config.max_ms = elapsed;
    }
}

void pause_after(const probe_config& config, double elapsed) {
    auto& timing = current_probe_timing();
    // The interval runs from send to send, so the time already waited is taken off: an interval of
    // 2000 ms after a 30 ms answer sleeps 1970. The strict comparison keeps the difference
    // positive before the unsigned cast. With no interval set, the pause is a full second, left
    // out when the wait itself took longer than that.
    if (config.interval_ms != 0 && config.interval_ms > elapsed) {
        timing.sleep_ms(static_cast<std::uint32_t>(config.interval_ms - elapsed));
    } else if (elapsed <= 1000) {
        timing.sleep_ms(1000);
    }
}

} // namespace

bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_header) {
    const std::size_t n = answer.size();
    // The header length is checked first because the fixed offsets below, and n - 8 further down,
    // rely on at least 12 bytes.
    if (n < header_size || sent_header.size() < 2) {
        return false;
    }
    // Offset 0 holds the ID and offset 4 the question count.
    if (read16(answer, 0) != read16(sent_header, 0) || read16(answer, 4) == 0) {
        return false;
    }
    if (!config.edns) {
        return true;
    }
    const std::uint16_t additional = read16(answer, 10);
    if (additional == 0) {
        return false;
    }
    // An OPT record without options takes the last 11 bytes: its UDP payload size starts at n - 8
    // and its flags, with the DO bit, at n - 4. In a 40-byte answer these are bytes 32 and 36.
    // With more than one additional record the position of OPT is not known, so the count alone is
    // enough.
    if (additional == 1) {
        if (n <= 11 || read16(answer, n - 8) == 0) {
            return false;
        }
        if (config.dnssec && read16(answer, n - 4) == 0) {
            return false;
        }
    }
    return true;
}

int probe_exchange(probe_config& config, const sockaddr_storage& target, bool last_request) {
    const bool via_socks = config.has_socks_server();
    // The sockets must suit the peer they talk to, so an IPv6 SOCKS server also forces IPv6.
    const int family =
        (config.family == AF_INET6 || config.socks_server_address.ss_family == AF_INET6) ? AF_INET6
                                                                                         : AF_INET;
    const socklen_t address_length = socket_address_length(static_cast<sa_family_t>(family));
    auto& extensions = current_probe_extensions();

    request_sockets sockets;
    if (open_sockets(config, family, sockets) != 0) {
        return 1;
    }
    const int fd = sockets.working.get();
    if (set_socket_options(config, family, fd) != 0) {
        return 1;
    }

    // build_query needs a zeroed buffer of exactly this size, so a new one is made for each
    // request.
    std::vector<std::uint8_t> send_buffer(config.buffer_size, 0);
    std::vector<std::uint8_t> receive_buffer(config.buffer_size, 0);
    const built_query query = build_query(config, send_buffer);
    std::size_t send_length = query.length;
    // The header as sent, kept only when the ID is ours to check answers against.
    std::vector<std::uint8_t> sent_header;
    if (query.chose_id) {
        sent_header.assign(send_buffer.begin(), send_buffer.begin() + header_size);
    }

    // The association comes first because it leaves `fd` connected to the relay; wrapping then
    // lengthens send_length by the SOCKS header. On the direct path, connect on a UDP socket sends
    // nothing: it fixes the peer for send, filters out datagrams from other sources and lets an
    // ICMP refusal show up as a recv error.
    if (via_socks) {
        if (extensions.socks_associate == nullptr || extensions.socks_wrap == nullptr ||
            extensions.socks_associate(sockets.control.get(), fd, config.socks_server_address,
                                       socket_address_length(config.socks_server_address.ss_family),
                                       config) != 0 ||
            extensions.socks_wrap(send_buffer, send_length, config) != 0) {
            return 1;
        }
    } else if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), address_length) != 0) {
        probe_print("Connecting error, error code is %d.\n", errno);
        return 1;
    }

    auto& timing = current_probe_timing();
    // Started after all the setup, so neither socket creation nor the SOCKS handshake counts
    // towards the answer time.
    const std::int64_t t0 = timing.now_ns();
    if (::send(fd, send_buffer.data(), send_length, 0) != static_cast<ssize_t>(send_length)) {
        probe_print("Send packet error, error code is %d.\n", errno);
        return 1;
    }
    // Blocks for at most the receive time-out set above, then returns -1.
    long received = ::recv(fd, receive_buffer.data(), receive_buffer.size(), 0);
    std::int64_t t1 = timing.now_ns();
    int error = last_error(received);
    double elapsed = elapsed_ms(t0, t1);
    const unsigned port = ntohs(config.port);

    // Silence is a result and not a failure: the request stays in sent_count, received_count does
    // not move, and the run continues after the usual pause.
    if (received < shortest_answer) {
        probe_print_both(config, "Receive error: %d(%d), waiting %lf ms.\n",
                         static_cast<int>(received), error, elapsed);
        if (!last_request) {
            pause_after(config, elapsed);
        }
        return 0;
    }

    // Unwrapping reduces this to the DNS message, while `received` keeps the size of the whole
    // datagram for the printed line.
    std::size_t message_length = static_cast<std::size_t>(received);
    if (via_socks) {
        if (extensions.socks_unwrap == nullptr ||
            extensions.socks_unwrap(receive_buffer, message_length) != 0) {
            return 1;
        }
        probe_print_both(config, "Receive from %s[%s:%u] -> %d bytes, waiting %lf ms.\n",
                         config.socks_target_text.c_str(), config.target_text.c_str(), port,
                         static_cast<int>(received), elapsed);
    } else if (config.validate && query.chose_id) {
        auto answer = std::span<const std::uint8_t>(receive_buffer).first(message_length);
        bool counted = answer_passes_check(config, answer, sent_header);
        // A late reply to an earlier query or a stray datagram must not end the wait, so reading
        // goes on while `elapsed`, still measured from t0, is below the time-out. Each recv gets
        // the full time-out again: with 500 ms and a mismatch at 400, the last wait can end near
        // 900.
        while (!counted) {
            probe_print_both(config,
                             "Receive from %s:%u -> %d bytes but validate error, waiting %lf ms.\n",
                             config.target_text.c_str(), port, static_cast<int>(received), elapsed);
            if (elapsed >= config.timeout_ms) {
                break;
            }
            std::fill(receive_buffer.begin(), receive_buffer.end(), 0);
            received = ::recv(fd, receive_buffer.data(), receive_buffer.size(), 0);
            t1 = timing.now_ns();
            error = last_error(received);
            elapsed = elapsed_ms(t0, t1);
            if (received <= 0) {
                break;
            }
            message_length = static_cast<std::size_t>(received);
            answer = std::span<const std::uint8_t>(receive_buffer).first(message_length);
            counted = answer_passes_check(config, answer, sent_header);
        }
        // The time-out passed or recv gave nothing more, so the request is lost and the statistics
        // stay as they were.
        if (!counted) {
            probe_print_both(config,
                             "Receive error: %d(%d), waiting correct answers timeout(%lf ms).\n",
                             static_cast<int>(received), error, elapsed);
            return 0;
        }
        probe_print_both(config, "Receive from %s:%u -> %d bytes, waiting %lf ms.\n",
                         config.target_text.c_str(), port, static_cast<int>(received), elapsed);
    } else {
        probe_print_both(config, "Receive from %s:%u -> %d bytes, waiting %lf ms.\n",
                         config.target_text.c_str(), port, static_cast<int>(received), elapsed);
    }

    // `elapsed` belongs to the datagram that was accepted, including the time spent on rejected
    // ones before it.
    count_answer(config, std::span<const std::uint8_t>(receive_buffer).first(message_length),
                 elapsed);
    if (!last_request) {
        pause_after(config, elapsed);
    }
    return 0;
}
