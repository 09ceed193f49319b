#include "tessaro/probe_run.h"

#include "probe/probe_timing.h"
#include "tessaro/probe_config.h"
#include "tessaro/probe_exchange.h"
#include "tessaro/probe_options.h"
#include "tessaro/probe_output.h"
#include "tessaro/probe_query.h"
#include "tessaro/probe_signals.h"
#include "tessaro/result_file.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t statistics_capacity = 65535;

bool has_usable_target(const probe_config& config) {
    const auto& target = config.target_address;
    if (target.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(target).sin6_addr;
        return !IN6_IS_ADDR_UNSPECIFIED(&address);
    }
    if (target.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(target).sin_addr.s_addr != 0;
    }
    return config.has_socks_server();
}

void print_banner_line(const probe_config& config, const std::string& name) {
    const unsigned port = ntohs(config.port);
    if (name.empty()) {
        probe_print_both(config, "Tessaro %s:%u with %s:\n", config.target_text.c_str(), port,
                         config.test_domain.c_str());
    } else {
        probe_print_both(config, "Tessaro %s:%u [%s] with %s:\n", name.c_str(), port,
                         config.target_text.c_str(), config.test_domain.c_str());
    }
}

void print_banner(const probe_config& config) {
    probe_print(config, "\n");
    if (!config.reverse_lookup || config.has_socks_server() || !config.target_name.empty()) {
        print_banner_line(config, config.target_name);
        return;
    }
    char host[NI_MAXHOST] = {};
    const int error = getnameinfo(reinterpret_cast<const sockaddr*>(&config.target_address),
                                  socket_address_length(config.target_address.ss_family), host,
                                  sizeof host, nullptr, 0, NI_NAMEREQD);
    if (error != 0) {
        probe_print(config, "Resolve addresses to host names error, error code is %d.\n", error);
        print_banner_line(config, {});
    } else {
        print_banner_line(config, config.target_text == host ? std::string() : host);
    }
}

// Sends the requests one after another until the count is reached, the
// statistics are full, an exchange fails or the run is asked to stop.
int send_requests(probe_config& config) {
    const bool counted = config.request_count > 0;
    while (counted ? config.sent_count < config.request_count
                   : config.sent_count <= statistics_capacity) {
        if (run_should_stop(config)) {
            config.stopped = true;
            return 0;
        }
        config.sent_count += 1;
        const bool last = counted && config.sent_count == config.request_count;
        switch (probe_exchange(config, config.target_address, last)) {
        case exchange_outcome::finished:
            break;
        case exchange_outcome::failed:
            return 1;
        case exchange_outcome::stopped:
            config.stopped = true;
            return 0;
        }
    }
    if (!counted) {
        probe_print_both(config, "\nStatistics is full.\n");
    }
    return 0;
}

} // namespace

int probe_main(std::span<const std::string> arguments) {
    probe_config config;
    config.console = probe_console();
    config.timing = &system_probe_timing();
    if (const int error = install_console_control_handler(); error != 0) {
        probe_print(config, "\nSet console ctrl handler error, error code is %lu.\n",
                    static_cast<unsigned long>(error));
        return 1;
    }
    config.stop = console_stop_flag();
    config.statistics_requests = console_statistics_requests();
    config.wake_descriptor = console_wake_descriptor();
    return run_probe(config, arguments);
}

int run_probe(probe_config& config, std::span<const std::string> arguments) {
    if (arguments.empty() || parse_probe_options(config, arguments) != 0) {
        return 1;
    }
    return run_requests(config);
}

int run_requests(probe_config& config) {
    if (!has_usable_target(config)) {
        probe_print(config, "\nTarget is empty.\n");
        return 1;
    }
    if (config.port == 0) {
        config.port = htons(53);
    }
    if (config.target_address.ss_family == AF_INET || config.target_address.ss_family == AF_INET6) {
        set_socket_address_port(config.target_address, config.port);
    }
    config.min_ms = config.timeout_ms;
    finalise_query_template(config);
    // A name without a label form is refused here, before anything is sent,
    // rather than sent as some other name.
    if (std::vector<std::uint8_t> trial(config.buffer_size, 0);
        build_query(config, trial).length == 0) {
        probe_print(config, "\nTest domain format error.\n");
        return 1;
    }
    if (!config.output_file_name.empty() && open_result_file(config) != 0) {
        return 1;
    }
    print_banner(config);

    const int result = send_requests(config);
    if (config.stopped) {
        // The console program says which key or signal ended it; the result
        // file is closed here, on the run's own thread, after the statistics.
        if (const char* line = console_stop_line(); line != nullptr) {
            probe_print(config, "%s", line);
        }
        print_statistics(config);
    } else if (result == 0) {
        print_statistics(config);
    }
    close_result_file(config);
    return result;
}

bool run_should_stop(const probe_config& config) {
    // Drained before the requests are read: an event after this leaves the
    // descriptor readable for the next wait. Once stopped it is left as it
    // is, readable for every wait still to come.
    if (config.wake_descriptor >= 0 && (config.stop == nullptr || !config.stop->load())) {
        std::uint64_t events = 0;
        [[maybe_unused]] const auto drained =
            ::read(config.wake_descriptor, &events, sizeof events);
    }
    if (config.statistics_requests != nullptr) {
        for (unsigned pending = config.statistics_requests->exchange(0); pending > 0; --pending) {
            probe_print(config, "Get Control-Break.\n");
            print_statistics(config);
            if (config.console != nullptr) {
                std::fflush(config.console);
            }
        }
    }
    return config.stop != nullptr && config.stop->load();
}

void print_statistics(const probe_config& config) {
    std::FILE* streams[] = {config.console, config.output_file};
    const auto lost = static_cast<std::int32_t>(config.sent_count - config.received_count);
    for (std::FILE* out : streams) {
        if (out == nullptr) {
            continue;
        }
        std::fprintf(out, "\nPacket statistics for pinging %s:\n", config.target_text.c_str());
        std::fprintf(out, "   Send: %lu\n", static_cast<unsigned long>(config.sent_count));
        std::fprintf(out, "   Receive: %lu\n", static_cast<unsigned long>(config.received_count));
    }
    for (std::FILE* out : streams) {
        if (out == nullptr) {
            continue;
        }
        if (lost < 0) {
            std::fprintf(out, "   Lost: 0 (0%%)\n");
        } else {
            std::fprintf(out, "   Lost: %lu", static_cast<unsigned long>(lost));
            if (config.sent_count != 0) {
                std::fprintf(out, " (%lu%%)\n",
                             static_cast<unsigned long>(static_cast<std::uint64_t>(lost) * 100 /
                                                        config.sent_count));
            } else {
                std::fprintf(out, "\n");
            }
        }
    }
    if (config.received_count == 0 || config.max_ms <= 0 || config.min_ms <= 0) {
        return;
    }
    for (std::FILE* out : streams) {
        if (out == nullptr) {
            continue;
        }
        std::fprintf(out, "\nTime statistics for pinging %s:\n", config.target_text.c_str());
        std::fprintf(out, "   Minimum time: %lf ms.\n", config.min_ms);
        std::fprintf(out, "   Maximum time: %lf ms.\n", config.max_ms);
        std::fprintf(out, "   Average time: %lf ms.\n", config.total_ms / config.received_count);
    }
}
