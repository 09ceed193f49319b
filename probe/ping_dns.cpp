#include "probe/ping_dns.h"

#include "probe/probe_config.h"
#include "probe/probe_options.h"
#include "probe/probe_run.h"
#include "probe/probe_timing.h"

#include <arpa/inet.h>
#include <cmath>
#include <limits>

namespace {

// Addresses in the list are short; a longer one is refused before any probe,
// as the selector has always done.
constexpr std::size_t longest_address = 63;
constexpr std::uint16_t type_a = 1;

} // namespace

result_code ping_dns_exact(const ping_dns_request& request, double& average_ms) {
    if (request.address.size() > longest_address) {
        return result_code::ping_dns_failed;
    }
    probe_config config;
    config.timing = &current_probe_timing();
    config.stop = request.stop;
    config.require_answer_records = true;
    config.question_type = htons(type_a);
    config.request_count = request.queries;
    config.timeout_ms = request.timeout_ms;
    config.test_domain = request.test_domain;
    if (parse_probe_target(config, request.address) != 0 || run_requests(config) != 0 ||
        config.stopped) {
        return result_code::ping_dns_failed;
    }
    if (config.sent_count == 0 || config.received_count != config.sent_count) {
        return result_code::ping_dns_failed;
    }
    average_ms = config.total_ms / config.received_count;
    return result_code::success;
}

result_code ping_dns(const ping_dns_request& request, std::uint32_t& average_ms) {
    double average = 0;
    if (const auto result = ping_dns_exact(request, average); result != result_code::success) {
        return result;
    }
    average_ms = average >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                     ? std::numeric_limits<std::uint32_t>::max()
                     : static_cast<std::uint32_t>(std::trunc(average));
    return result_code::success;
}
