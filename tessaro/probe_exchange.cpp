#include "tessaro/probe_exchange.h"

#include "core/file_descriptor.h"
#include "probe/dns_exchange.h"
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
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr std::size_t shortest_answer = 20;

// The SOCKS5 server as the engine's relay: one UDP association per request
// over its own control connection. Its messages go to the run's console.
class socks_request_relay final : public exchange_relay {
public:
    socks_request_relay(const probe_config& config, const sockaddr_storage& target,
                        file_descriptor control)
        : config_(config), target_(target), control_(std::move(control)),
          frame_buffer_(config.buffer_size, 0) {}

    bool connect(int socket) override {
        const socks_credentials credentials{config_.socks_username, config_.socks_password};
        return socks_associate(control_.get(), socket,
                               reinterpret_cast<const sockaddr*>(&config_.socks_server_address),
                               socket_address_length(config_.socks_server_address.ss_family),
                               config_.family, credentials, config_.timeout_ms,
                               config_.console) == 0;
    }

    std::optional<std::span<const std::uint8_t>>
    frame(std::span<const std::uint8_t> query) override {
        // A target without an address is a host name the SOCKS server resolves.
        const socks_destination destination{&target_, config_.target_text, config_.port};
        std::copy(query.begin(), query.end(), frame_buffer_.begin());
        const auto length = socks_wrap(frame_buffer_, query.size(), destination, config_.console);
        if (!length) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(frame_buffer_).first(*length);
    }

    std::optional<std::size_t> unframe(std::span<std::uint8_t> datagram) override {
        // The caller says a bad header is a bad datagram: another may follow.
        return socks_unwrap(datagram, nullptr);
    }

private:
    const probe_config& config_;
    const sockaddr_storage& target_;
    file_descriptor control_; // TCP to the SOCKS server
    std::vector<std::uint8_t> frame_buffer_;
};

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

// How a request ended, as the console tells it: with the pause before the
// next request, or without one.
enum class request_end { none, pause, no_pause };

// The console's reading of the datagrams of one request: a line for each,
// its own answer check, the statistics of the one it counts.
class datagram_reading {
public:
    datagram_reading(probe_config& config, std::span<const std::uint8_t> sent_query,
                     bool validating, std::size_t receive_capacity)
        : config_(config), sent_query_(sent_query), validating_(validating),
          receive_capacity_(receive_capacity), peer_(peer_text(config)) {}

    datagram_verdict read(const received_datagram& datagram) {
        const bool first = !seen_one_;
        seen_one_ = true;
        elapsed_ = datagram.elapsed_ms;
        const auto length = static_cast<int>(datagram.received_length);
        if (first && datagram.received_length < shortest_answer) {
            probe_print_both(config_, "Receive error: %d(%d), waiting %lf ms.\n", length, 0,
                             elapsed_);
            end_ = request_end::pause;
            return datagram_verdict::give_up;
        }
        if (!first && datagram.received_length == 0) {
            give_up_line(length, 0);
            return datagram_verdict::give_up;
        }
        if (datagram.relay_header_bad) {
            probe_print_both(config_, "SOCKS receive data format error.\n");
        }
        // The length of the DNS message as it came, not the SOCKS datagram's.
        const auto shown_length = static_cast<int>(datagram.message.size() + datagram.cut);
        const bool accepted =
            !datagram.relay_header_bad &&
            (!validating_ || answer_passes_check(config_, datagram.message, sent_query_));
        if (!accepted) {
            if (!datagram.relay_header_bad) {
                probe_print_both(
                    config_, "Receive from %s -> %d bytes but validate error, waiting %lf ms.\n",
                    peer_.c_str(), shown_length, elapsed_);
            }
            if (elapsed_ >= config_.timeout_ms) {
                give_up_line(length, 0);
                return datagram_verdict::give_up;
            }
            return datagram_verdict::keep_waiting;
        }
        probe_print_both(config_, "Receive from %s -> %d bytes, waiting %lf ms.\n", peer_.c_str(),
                         shown_length, elapsed_);
        if (datagram.cut > 0) {
            probe_print_both(config_,
                             "The answer of %ld bytes was cut to the %zu bytes of the "
                             "receive buffer.\n",
                             static_cast<long>(datagram.received_length + datagram.cut),
                             receive_capacity_);
        }
        count_answer(config_, datagram.message, elapsed_);
        end_ = request_end::pause;
        return datagram_verdict::answer;
    }

    // The line for a wait that ended without a datagram that ended it:
    // silence (EAGAIN, as a socket time-out gives) or a receive error.
    request_end no_datagram(int error, double elapsed) {
        if (!seen_one_) {
            probe_print_both(config_, "Receive error: %d(%d), waiting %lf ms.\n", -1, error,
                             elapsed);
            return request_end::pause;
        }
        probe_print_both(config_,
                         "Receive error: %d(%d), waiting correct answers timeout(%lf ms).\n", -1,
                         error, elapsed);
        return request_end::no_pause;
    }

    request_end end() const { return end_; }
    double elapsed() const { return elapsed_; }

private:
    // "1.2.3.4:53", or through SOCKS "socks-server[1.2.3.4:53]".
    static std::string peer_text(const probe_config& config) {
        const std::string port = std::to_string(ntohs(config.port));
        return config.has_socks_server()
                   ? config.socks_target_text + "[" + config.target_text + ":" + port + "]"
                   : config.target_text + ":" + port;
    }

    void give_up_line(int length, int error) {
        probe_print_both(config_,
                         "Receive error: %d(%d), waiting correct answers timeout(%lf ms).\n",
                         length, error, elapsed_);
        end_ = request_end::no_pause;
    }

    probe_config& config_;
    std::span<const std::uint8_t> sent_query_;
    bool validating_;
    std::size_t receive_capacity_;
    std::string peer_;
    bool seen_one_ = false;
    double elapsed_ = 0;
    request_end end_ = request_end::none;
};

// The message of a step that failed before the query went out; the relay's
// own steps have printed theirs.
void print_failed_step(const probe_config& config, exchange_step step, int error) {
    switch (step) {
    case exchange_step::socket:
        probe_print(config, "Socket initialization error, error code is %d.\n", error);
        break;
    case exchange_step::send_timeout:
        probe_print(config, "Set UDP socket timeout error, error code is %d.\n", error);
        break;
    case exchange_step::hop_limit:
        probe_print(config, "Set HopLimit or TTL flag error, error code is %d.\n", error);
        break;
    case exchange_step::dont_fragment:
        probe_print(config, "Set \"Don't Fragment\" flag error, error code is %d.\n", error);
        break;
    case exchange_step::connect:
        probe_print(config, "Connecting error, error code is %d.\n", error);
        break;
    case exchange_step::send:
        probe_print(config, "Send packet error, error code is %d.\n", error);
        break;
    case exchange_step::relay:
    case exchange_step::none:
        break;
    }
}

} // namespace

exchange_outcome probe_exchange(probe_config& config, const sockaddr_storage& target,
                                bool last_request) {
    const bool via_socks = config.has_socks_server();
    const int family =
        (config.family == AF_INET6 || config.socks_server_address.ss_family == AF_INET6) ? AF_INET6
                                                                                         : AF_INET;
    std::optional<socks_request_relay> relay;
    if (via_socks) {
        file_descriptor control(::socket(family, SOCK_STREAM, IPPROTO_TCP));
        if (!control.valid()) {
            probe_print(config, "Socket initialization error, error code is %d.\n", errno);
            return exchange_outcome::failed;
        }
        relay.emplace(config, target, std::move(control));
    }

    // run_requests refused a test domain without a label form before the first request.
    std::vector<std::uint8_t> query_buffer(config.buffer_size, 0);
    const built_query query = build_query(config, query_buffer);
    const auto sent_query = std::span<const std::uint8_t>(query_buffer).first(query.length);
    std::vector<std::uint8_t> receive_buffer(receive_capacity(config), 0);
    datagram_reading reading(config, sent_query, config.validate && query.chose_id,
                             receive_buffer.size());

    dns_exchange_request request;
    request.server = target;
    request.timeout_ms = config.timeout_ms;
    request.wake_descriptor = config.wake_descriptor;
    request.clock = &timing_of(config);
    request.query = sent_query;
    request.receive_buffer = receive_buffer;
    request.socket_family = family;
    if (config.raw_socket && config.raw_data && !via_socks) {
        request.raw_protocol = config.port;
    }
    // Answers are awaited with poll against the run's own deadline, so only
    // sending needs a socket time-out.
    request.send_timeout_ms = config.timeout_ms;
    request.hop_limit = static_cast<int>(config.hop_limit);
    request.dont_fragment = config.family != AF_INET6 && config.dont_fragment;
    request.relay = relay ? &*relay : nullptr;
    request.read_datagram = [&reading](const received_datagram& datagram) {
        return reading.read(datagram);
    };
    request.stop_requested = [&config] { return run_should_stop(config); };
    request.timeout_per_datagram = true;

    const auto result = exchange_dns_query(request);
    if (result.status == exchange_status::stopped) {
        return exchange_outcome::stopped;
    }
    if (result.failed_at != exchange_step::none) {
        print_failed_step(config, result.failed_at, result.error);
        return exchange_outcome::failed;
    }
    request_end end = reading.end();
    double elapsed = reading.elapsed();
    if (end == request_end::none) {
        // No datagram ended the wait: silence, or an error on the socket.
        end = reading.no_datagram(result.status == exchange_status::silent ? EAGAIN : result.error,
                                  result.elapsed_ms);
        elapsed = result.elapsed_ms;
    }
    return end == request_end::pause ? pause_after(config, elapsed, last_request)
                                     : exchange_outcome::finished;
}
