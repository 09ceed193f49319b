/*
 * Drives a whole run over the single shared probe_config. probe_main clears what the previous run
 * left, reads the options, refuses a run that cannot work, completes the settings and the query
 * template, and then lets send_requests call probe_exchange in sequence. The order matters: the
 * checks come before the result file is opened, and the template is finished before the first
 * query is built. Statistics follow a run that ended normally, while the result file is closed
 * after a failed run as well.
 */
#include "probe/probe_run.h"

#include "probe/probe_config.h"
#include "probe/probe_exchange.h"
#include "probe/probe_extensions.h"
#include "probe/probe_options.h"
#include "probe/probe_output.h"
#include "probe/probe_query.h"
#include "probe/probe_signals.h"
#include "probe/result_file.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

namespace {

// Bounds a run without a request count. The loop tests before it adds, so counts 0 to 65535 pass
// and 65536 requests are sent.
constexpr std::uint32_t statistics_capacity = 65535;

// The all-zero address of either family is refused, with or without SOCKS. A target with no
// address family passes when a SOCKS server is set.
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

// The parts of a run that another part of the engine provides; without them
// the run stops before anything is sent instead of quietly leaving them out.
int check_extensions(const probe_config& config) {
    const auto& extensions = current_probe_extensions();
    // A relayed request uses all three slots, so one empty slot is enough to refuse.
    // probe_exchange would also fail on an empty slot, but without printing a reason.
    if (config.has_socks_server() &&
        (extensions.socks_associate == nullptr || extensions.socks_wrap == nullptr ||
         extensions.socks_unwrap == nullptr)) {
        probe_print("\nSOCKS relay is not available in this build.\n");
        return 1;
    }
    if ((config.show_result && extensions.print_response == nullptr) ||
        (config.show_hex && extensions.print_response_hex == nullptr)) {
        probe_print("\nShowing responses is not available in this build.\n");
        return 1;
    }
    return 0;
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
    probe_print("\n");
    // A reverse lookup is made when it was asked for, no SOCKS server is used and no name is known
    // yet.
    if (!config.reverse_lookup || config.has_socks_server() || !config.target_name.empty()) {
        print_banner_line(config, config.target_name);
        return;
    }
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD turns a missing name into an error; without it the numeric address would come
    // back as if it were a name. The failure is reported and the run goes on with the address
    // alone.
    const int error = getnameinfo(reinterpret_cast<const sockaddr*>(&config.target_address),
                                  socket_address_length(config.target_address.ss_family), host,
                                  sizeof host, nullptr, 0, NI_NAMEREQD);
    if (error != 0) {
        probe_print("Resolve addresses to host names error, error code is %d.\n", error);
        print_banner_line(config, {});
    } else {
        // A host equal to the target text is dropped, so the banner does not show the same text
        // twice.
        print_banner_line(config, config.target_text == host ? std::string() : host);
    }
}

int send_requests(probe_config& config) {
    if (config.request_count > 0) {
        for (std::uint32_t i = 0; i < config.request_count; ++i) {
            // Counted before the exchange, so a lost request, or one that stops the run, is
            // included in the total.
            config.sent_count += 1;
            // The last flag suppresses the pause after the final request: with a count of 3 it is
            // false, false, true.
            if (probe_exchange(config, config.target_address, i + 1 == config.request_count) != 0) {
                return 1;
            }
        }
        return 0;
    }
    // No request here is known to be the last, so each may be followed by a pause. Reaching the
    // limit is a normal end, and the statistics are still printed.
    while (config.sent_count <= statistics_capacity) {
        config.sent_count += 1;
        if (probe_exchange(config, config.target_address, false) != 0) {
            return 1;
        }
    }
    probe_print_both(config, "\nStatistics is full.\n");
    return 0;
}

} // namespace

int probe_main(std::span<const std::string> arguments) {
    auto& config = current_probe_config();
    // Must come before the reset, while the configuration still refers to a file that an earlier
    // run may have left open.
    close_result_file(config);
    config.reset();

    if (const int error = install_console_control_handler(); error != 0) {
        probe_print("\nSet console ctrl handler error, error code is %lu.\n",
                    static_cast<unsigned long>(error));
        return 1;
    }
    if (arguments.empty() || parse_probe_options(config, arguments) != 0) {
        return 1;
    }
    if (!has_usable_target(config)) {
        probe_print("\nTarget is empty.\n");
        return 1;
    }
    if (check_extensions(config) != 0) {
        return 1;
    }
    // The port is kept in network byte order, hence htons here and ntohs wherever it is printed.
    // An option that set a port is left alone.
    if (config.port == 0) {
        config.port = htons(53);
    }
    // A target without an address family has no port field to fill in.
    if (config.target_address.ss_family == AF_INET || config.target_address.ss_family == AF_INET6) {
        set_socket_address_port(config.target_address, config.port);
    }
    // A starting value that the first counted answer replaces.
    config.min_ms = config.timeout_ms;
    finalise_query_template(config);
    // Opened after the checks above, so a refused run does not touch the file, and before the
    // banner, so that the banner is written to it too.
    if (!config.output_file_name.empty() && open_result_file(config) != 0) {
        return 1;
    }
    print_banner(config);

    const int result = send_requests(config);
    if (result == 0) {
        print_statistics(config);
    }
    close_result_file(config);
    return result;
}

void print_statistics(const probe_config& config) {
    std::FILE* streams[] = {probe_console(), config.output_file};
    // Signed, so that more answers than requests gives a negative number, which is printed as a
    // loss of 0.
    const auto lost = static_cast<std::int32_t>(config.sent_count - config.received_count);
    for (std::FILE* out : streams) {
        // The file entry is null when no result file is open.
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
                // The division truncates: 1 lost of 3 gives 100 / 3 = 33%. The product is formed
                // in 64 bits because a loss above 42949672 times 100 would not fit in 32.
                std::fprintf(out, " (%lu%%)\n",
                             static_cast<unsigned long>(static_cast<std::uint64_t>(lost) * 100 /
                                                        config.sent_count));
            } else {
                std::fprintf(out, "\n");
            }
        }
    }
    // Without an answer there are no times to show, and the average below would divide by zero.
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
