#include "tessaro/probe_exchange.h"

#include "core/file_descriptor.h"
#include "probe/answer_check.h"
#include "probe/datagram_wait.h"
#include "probe/probe_timing.h"
#include "tessaro/answer_validation.h"
#include "tessaro/probe_config.h"
#include "tessaro/probe_output.h"
#include "tessaro/probe_query.h"
#include "tessaro/probe_run.h"
#include "tessaro/response_printer.h"
#include "tessaro/socks_relay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr double clock_frequency = 1e9; // the clock counts nanoseconds
constexpr long shortest_answer = 20;

double elapsed_ms(std::int64_t t0, std::int64_t t1) {
    return static_cast<double>(t1 - t0) * 1000.0 / clock_frequency;
}

// What one wait for a datagram brought: recv's result and errno (EAGAIN after
// the time-out, as a socket time-out gives), and whether the datagram was
// longer than the buffer.
struct received_datagram {
    long length = -1; // the bytes kept in the buffer
    int error = 0;
    long full_length = -1; // the datagram's own length, longer when it was cut
    bool truncated() const { return full_length > length; }
};

// Waits up to the run's time-out for one datagram on `fd`, in one poll of the
// socket and the run's wake descriptor. A wake-up that does not stop the run
// (Ctrl-Break) goes back to the wait for the time left; a stop returns nothing.
std::optional<received_datagram> receive_datagram(const probe_config& config, int fd,
                                                  std::span<std::uint8_t> buffer) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(config.timeout_ms);
    for (;;) {
        if (run_should_stop(config)) {
            return std::nullopt;
        }
        const auto waited = await_datagram(fd, buffer, deadline, config.wake_descriptor);
        switch (waited.what) {
        case datagram_wait_result::kind::datagram:
            return received_datagram{static_cast<long>(waited.length), 0,
                                     static_cast<long>(waited.full_length)};
        case datagram_wait_result::kind::timed_out:
            return received_datagram{-1, EAGAIN, -1};
        case datagram_wait_result::kind::woken:
            continue;
        case datagram_wait_result::kind::failed:
            return received_datagram{-1, waited.error, -1};
        }
    }
}

struct request_sockets {
    file_descriptor control; // TCP to the SOCKS server
    file_descriptor working; // carries the query
};

int open_sockets(const probe_config& config, int family, request_sockets& sockets) {
    if (config.has_socks_server()) {
        sockets.control = file_descriptor(::socket(family, SOCK_STREAM, IPPROTO_TCP));
        if (!sockets.control.valid()) {
            probe_print(config, "Socket initialization error, error code is %d.\n", errno);
            return 1;
        }
        sockets.working = file_descriptor(::socket(family, SOCK_DGRAM, IPPROTO_UDP));
    } else if (config.raw_socket && config.raw_data) {
        sockets.working = file_descriptor(::socket(family, SOCK_RAW, config.port));
    } else {
        sockets.working = file_descriptor(::socket(family, SOCK_DGRAM, IPPROTO_UDP));
    }
    if (!sockets.working.valid()) {
        probe_print(config, "Socket initialization error, error code is %d.\n", errno);
        return 1;
    }
    return 0;
}

int set_socket_options(const probe_config& config, int family, int fd) {
    const timeval timeout{config.timeout_ms / 1000, (config.timeout_ms % 1000) * 1000};
    // Answers are awaited with poll against the run's own deadline, so only
    // sending needs a socket time-out.
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        probe_print(config, "Set UDP socket timeout error, error code is %d.\n", errno);
        return 1;
    }
    if (config.hop_limit != 0) {
        const int hops = static_cast<int>(config.hop_limit);
        const int result = family == AF_INET6
                               ? setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops)
                               : setsockopt(fd, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
        if (result != 0) {
            probe_print(config, "Set HopLimit or TTL flag error, error code is %d.\n", errno);
            return 1;
        }
    }
    if (config.family != AF_INET6 && config.dont_fragment) {
        const int discover = IP_PMTUDISC_DO;
        if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover) != 0) {
            probe_print(config, "Set \"Don't Fragment\" flag error, error code is %d.\n", errno);
            return 1;
        }
    }
    return 0;
}

void count_answer(probe_config& config, std::span<const std::uint8_t> message, double elapsed) {
    const auto print_to_both = [&](auto printer) {
        if (config.console != nullptr) {
            printer(message, config.console);
        }
        if (config.output_file != nullptr) {
            printer(message, config.output_file);
        }
    };
    if (config.show_result) {
        print_to_both(print_response);
    }
    if (config.show_hex) {
        print_to_both(print_response_hex);
    }
    config.received_count += 1;
    config.total_ms += elapsed;
    if (config.max_ms == 0) {
        config.max_ms = config.min_ms = elapsed;
    } else if (elapsed < config.min_ms) {
        config.min_ms = elapsed;
    } else if (elapsed > config.max_ms) {
        config.max_ms = elapsed;
    }
}

probe_timing& timing_of(const probe_config& config) {
    return config.timing != nullptr ? *config.timing : system_probe_timing();
}

// The pause before the next request; a stop request cuts it short.
exchange_outcome pause_after(const probe_config& config, double elapsed, bool last_request) {
    if (last_request) {
        return exchange_outcome::finished;
    }
    const pause_stop stop{config.wake_descriptor, [&config] { return run_should_stop(config); }};
    auto& timing = timing_of(config);
    if (config.interval_ms != 0 && config.interval_ms > elapsed) {
        timing.sleep_ms(static_cast<std::uint32_t>(config.interval_ms - elapsed), stop);
    } else if (elapsed <= 1000) {
        timing.sleep_ms(1000, stop);
    }
    return config.stop != nullptr && config.stop->load() ? exchange_outcome::stopped
                                                         : exchange_outcome::finished;
}

// The receive buffer: the -buf size, or more when EDNS advertises a larger
// payload (up to 65,535), plus room for a SOCKS header with a host name.
std::size_t receive_capacity(const probe_config& config) {
    constexpr std::size_t largest_udp_payload = 65535;
    constexpr std::size_t longest_socks_header = 4 + 1 + 255 + 2;
    std::size_t capacity = config.buffer_size;
    if (config.edns) {
        const std::size_t payload =
            config.edns_payload_size == 0 ? default_payload_size : config.edns_payload_size;
        capacity = std::max(capacity, std::min(payload, largest_udp_payload));
    }
    return config.has_socks_server() ? capacity + longest_socks_header : capacity;
}

} // namespace

exchange_outcome probe_exchange(probe_config& config, const sockaddr_storage& target,
                                bool last_request) {
    const bool via_socks = config.has_socks_server();
    const int family =
        (config.family == AF_INET6 || config.socks_server_address.ss_family == AF_INET6) ? AF_INET6
                                                                                         : AF_INET;
    const socklen_t address_length = socket_address_length(static_cast<sa_family_t>(family));

    request_sockets sockets;
    if (open_sockets(config, family, sockets) != 0) {
        return exchange_outcome::failed;
    }
    const int fd = sockets.working.get();
    if (set_socket_options(config, family, fd) != 0) {
        return exchange_outcome::failed;
    }

    std::vector<std::uint8_t> send_buffer(config.buffer_size, 0);
    std::vector<std::uint8_t> receive_buffer(receive_capacity(config), 0);
    // run_requests refused a test domain without a label form before the first request.
    const built_query query = build_query(config, send_buffer);
    std::size_t send_length = query.length;
    // The query as sent, before any SOCKS header: answers are checked against it.
    const std::vector<std::uint8_t> sent_query(send_buffer.begin(),
                                               send_buffer.begin() + query.length);

    if (via_socks) {
        // A target without an address is a host name the SOCKS server resolves.
        const socks_destination destination{&target, config.target_text, config.port};
        const socks_credentials credentials{config.socks_username, config.socks_password};
        if (socks_associate(sockets.control.get(), fd,
                            reinterpret_cast<const sockaddr*>(&config.socks_server_address),
                            socket_address_length(config.socks_server_address.ss_family),
                            config.family, credentials, config.timeout_ms, config.console) != 0) {
            return exchange_outcome::failed;
        }
        const auto wrapped = socks_wrap(send_buffer, send_length, destination, config.console);
        if (!wrapped) {
            return exchange_outcome::failed;
        }
        send_length = *wrapped;
    } else if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), address_length) != 0) {
        probe_print(config, "Connecting error, error code is %d.\n", errno);
        return exchange_outcome::failed;
    }

    auto& timing = timing_of(config);
    const std::int64_t t0 = timing.now_ns();
    if (::send(fd, send_buffer.data(), send_length, 0) != static_cast<ssize_t>(send_length)) {
        probe_print(config, "Send packet error, error code is %d.\n", errno);
        return exchange_outcome::failed;
    }

    const unsigned port = ntohs(config.port);
    // "1.2.3.4:53", or through SOCKS "socks-server[1.2.3.4:53]".
    const std::string peer = via_socks ? config.socks_target_text + "[" + config.target_text + ":" +
                                             std::to_string(port) + "]"
                                       : config.target_text + ":" + std::to_string(port);
    const bool validating = config.validate && query.chose_id;
    for (bool first = true;; first = false) {
        const auto received = receive_datagram(config, fd, receive_buffer);
        if (!received) {
            return exchange_outcome::stopped;
        }
        const double elapsed = elapsed_ms(t0, timing.now_ns());
        if (first && received->length < shortest_answer) {
            probe_print_both(config, "Receive error: %d(%d), waiting %lf ms.\n",
                             static_cast<int>(received->length), received->error, elapsed);
            return pause_after(config, elapsed, last_request);
        }
        if (!first && received->length <= 0) {
            probe_print_both(config,
                             "Receive error: %d(%d), waiting correct answers timeout(%lf ms).\n",
                             static_cast<int>(received->length), received->error, elapsed);
            return exchange_outcome::finished;
        }

        auto message = std::span<std::uint8_t>(receive_buffer)
                           .first(static_cast<std::size_t>(received->length));
        const auto cut_length = static_cast<std::size_t>(received->full_length - received->length);
        bool bad_socks_header = false;
        if (via_socks) {
            // A bad SOCKS header spoils this datagram only: another may follow.
            if (const auto unwrapped = socks_unwrap(message, nullptr)) {
                message = message.first(*unwrapped);
            } else {
                probe_print_both(config, "SOCKS receive data format error.\n");
                bad_socks_header = true;
            }
        }
        bool accepted = !bad_socks_header;
        // The length of the DNS message as it came, not the SOCKS datagram's.
        const auto shown_length = static_cast<int>(message.size() + cut_length);
        if (accepted && validating) {
            accepted = answer_passes_check(config, message, sent_query);
        }
        if (!accepted) {
            if (!bad_socks_header) {
                probe_print_both(
                    config, "Receive from %s -> %d bytes but validate error, waiting %lf ms.\n",
                    peer.c_str(), shown_length, elapsed);
            }
            if (elapsed >= config.timeout_ms) {
                probe_print_both(
                    config, "Receive error: %d(%d), waiting correct answers timeout(%lf ms).\n",
                    static_cast<int>(received->length), received->error, elapsed);
                return exchange_outcome::finished;
            }
            continue;
        }

        probe_print_both(config, "Receive from %s -> %d bytes, waiting %lf ms.\n", peer.c_str(),
                         shown_length, elapsed);
        if (received->truncated()) {
            probe_print_both(config,
                             "The answer of %ld bytes was cut to the %zu bytes of the "
                             "receive buffer.\n",
                             received->full_length, receive_buffer.size());
        }
        count_answer(config, message, elapsed);
        return pause_after(config, elapsed, last_request);
    }
}
