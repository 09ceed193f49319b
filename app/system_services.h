#pragma once

#include "core/stop_signal.h"
#include "workflows/selector_services.h"

// The selector's services on this machine: the list service client, the
// in-process probe, NetworkManager through the adapter layer, the monotonic
// clock and a pause that the jobs' stop ends. Holds no state of its own, so
// one instance may serve every worker thread.
class system_services final : public selector_services {
public:
    // `jobs_stop` is the selector's: it ends a download or a pause at once.
    explicit system_services(const stop_signal& jobs_stop) : stop(jobs_stop) {}
    // Services that nothing stops, for a tool or test that uses one call.
    system_services();

    result_code request_dns_list(dns_list& out, progress_log& log) override;
    result_code ping_dns(const resolver_probe& probe, std::uint32_t& average_ms) override;
    result_code list_switchable_adapters(std::vector<switchable_adapter>& out,
                                         progress_log& log) override;
    result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                progress_log& log) override;
    result_code restore_adapter_dns(adapter_key key, progress_log& log) override;
    void sleep_ms(std::uint32_t milliseconds) override;
    std::uint32_t tick_count() override;

private:
    const stop_signal& stop;
};
