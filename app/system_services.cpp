#include "app/system_services.h"

#include "adapters/adapter_dns.h"
#include "core/settings.h"
#include "core/tick_count.h"
#include "dnslist/dns_list_client.h"
#include "probe/ping_dns.h"
#include "workflows/switchable_adapters.h"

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
    return ::ping_dns(ping_dns_request{probe.address, probe.test_domain, probe.stop}, average_ms);
}

result_code system_services::list_switchable_adapters(std::vector<switchable_adapter>& out,
                                                      progress_log& log) {
    return ::list_switchable_adapters(system_adapter_config(), out, log);
}

namespace {

// A written server passes when it answers a query for the test domain (one
// datagram, not the three paced ones of a measurement, so that a good switch
// costs one round trip more). A stop does not cut the check short: a write
// that has begun is judged to its end, so that it stays or is rolled back.
bool server_answers(const std::string& server) {
    return dns_server_answers(server, settings::test_domain());
}

tls_certificate_check& certificate_check() {
    static tls_certificate_check check;
    return check;
}

std::function<std::string(const std::string&)>& tls_name_lookup() {
    static std::function<std::string(const std::string&)> lookup;
    return lookup;
}

} // namespace

result_code system_services::set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                             progress_log& log) {
    return ::set_adapter_dns(system_adapter_config(), key, servers, server_answers, log,
                             certificate_check());
}

result_code system_services::restore_adapter_dns(adapter_key key, progress_log& log) {
    return ::restore_adapter_dns(system_adapter_config(), key, server_answers, log);
}

std::string system_services::dns_over_tls_unavailable() {
    return ::dns_over_tls_unavailable(system_adapter_config());
}

void system_services::set_certificate_check(tls_certificate_check check) {
    certificate_check() = std::move(check);
}

void system_services::set_tls_name_lookup(std::function<std::string(const std::string&)> lookup) {
    tls_name_lookup() = std::move(lookup);
}

std::string system_services::tls_name_of(const std::string& address) {
    return tls_name_lookup() ? tls_name_lookup()(address) : std::string();
}

void system_services::sleep_ms(std::uint32_t milliseconds) {
    stop.sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t system_services::tick_count() {
    return ::tick_count();
}
