#include "app/system_services.h"

#include "adapters/adapter_dns.h"
#include "core/settings.h"
#include "core/tick_count.h"
#include "dnslist/dns_list_client.h"
#include "probe/ping_dns.h"

#include <chrono>

system_services::system_services()
    : system_services([]() -> const stop_signal& {
          static const stop_signal never_raised;
          return never_raised;
      }()) {}

result_code system_services::request_dns_list(dns_list& out, progress_log& log) {
    return dns_list_client{}.request_dns_list(out, log, &stop);
}

result_code system_services::ping_dns(const resolver_probe& probe, std::uint32_t& average_ms) {
    const std::atomic<bool>* stop_flag = probe.stop != nullptr ? &probe.stop->as_flag() : nullptr;
    return ::ping_dns(ping_dns_request{probe.address, probe.test_domain, stop_flag}, average_ms);
}

result_code system_services::list_switchable_adapters(std::vector<switchable_adapter>& out,
                                                      progress_log& log) {
    return ::list_switchable_adapters(out, log);
}

namespace {

// A written server passes when it answers one query for the test domain
// within a second: one datagram, not the three paced ones of a measurement,
// so that a good switch costs one round trip more. A second and a third try
// keep one lost datagram on a loaded machine from undoing a good write.
bool server_answers(const std::string& server) {
    constexpr int tries = 3;
    ping_dns_request request{server, settings::test_domain()};
    request.queries = 1;
    request.timeout_ms = 1000;
    std::uint32_t average_ms = 0;
    for (int i = 0; i < tries; ++i) {
        if (::ping_dns(request, average_ms) == result_code::success) {
            return true;
        }
    }
    return false;
}

} // namespace

result_code system_services::set_adapter_dns(adapter_key key, const std::string& primary,
                                             const std::string& secondary, progress_log& log) {
    return ::set_adapter_dns(system_adapter_config(), key, primary, secondary, server_answers, log);
}

result_code system_services::restore_adapter_dns(adapter_key key, progress_log& log) {
    return ::restore_adapter_dns(system_adapter_config(), key, server_answers, log);
}

void system_services::sleep_ms(std::uint32_t milliseconds) {
    stop.sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t system_services::tick_count() {
    return ::tick_count();
}
