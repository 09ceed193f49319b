/*
 * Forwards each service the workflows ask for to the function or client that does the work, adding
 * no state, retry or check of its own.
 */
#include "workflows/system_services.h"

#include "adapters/adapter_dns.h"
#include "core/tick_count.h"
#include "dnslist/dns_list_client.h"
#include "probe/ping_dns.h"

#include <chrono>
#include <thread>

result_code system_services::request_dns_list(dns_list& out, progress_log& log) {
    return dns_list_client{}.request_dns_list(out, log);
}

result_code system_services::ping_dns(const resolver_probe& probe, std::uint32_t& average_ms) {
    return ::ping_dns(ping_dns_request{probe.address, probe.test_domain, probe.stop}, average_ms);
}

result_code system_services::list_switchable_adapters(std::vector<switchable_adapter>& out,
                                                      progress_log& log) {
    return ::list_switchable_adapters(out, log);
}

result_code system_services::set_adapter_dns(std::uint32_t index, const std::string& primary,
                                             const std::string& secondary, progress_log& log) {
    // The leading :: is needed: inside the class the bare name finds this member first, which
    // takes the same arguments and would call itself without end.
    return ::set_adapter_dns(index, primary, secondary, log);
}

void system_services::sleep_ms(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t system_services::tick_count() {
    return ::tick_count();
}
