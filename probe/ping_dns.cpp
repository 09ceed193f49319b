#include "probe/ping_dns.h"

#include "core/settings.h"
#include "probe/probe_config.h"
#include "probe/probe_run.h"

#include <array>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

constexpr std::size_t longest_address = 63;

std::string own_executable() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : "tessaro";
}

} // namespace

result_code ping_dns(const std::string& address, std::uint32_t& average_ms) {
    if (address.size() > longest_address) {
        return result_code::ping_dns_failed;
    }
    const std::string arguments[] = {
        own_executable(), "-qt", "A", "-n", "3", "-w", "500", settings::test_domain(), address,
    };
    probe_main(arguments);

    const auto& config = current_probe_config();
    if (config.sent_count == 0 || config.received_count != config.sent_count) {
        return result_code::ping_dns_failed;
    }
    const double average = config.total_ms / config.received_count;
    average_ms = average >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                     ? std::numeric_limits<std::uint32_t>::max()
                     : static_cast<std::uint32_t>(std::trunc(average));
    return result_code::success;
}
