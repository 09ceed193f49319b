#pragma once

#include "adapters/adapter_config.h"
#include "core/settings.h"
#include "core/stop_signal.h"
#include "dnslist/dns_list_client.h"
#include "workflows/job_control.h"
#include "workflows/selector_services.h"

#include <memory>
#include <mutex>
#include <string>

class dot_trust_store;

// The selector's services on this machine: the list service client, the
// in-process probe, NetworkManager through the adapter layer, the monotonic
// clock and a pause that the jobs' stop ends, all configured from the
// settings the front end read. Its only changing state is the list client's
// numbering of unnamed views, which goes on across the lists of one
// selector, and the trust store loaded at the first DoT check; the selector
// runs one job at a time, so one instance may serve every worker thread.
class system_services final : public selector_services {
public:
    // The selector's jobs: their stop ends a download or a pause at once, and
    // the display of their progress hears when a written server is being
    // checked. `certificate` checks a DNS-over-TLS server's certificate and
    // name before such a server is written; empty takes this program's own
    // check (the probe's DoT exchange against the settings' trust store),
    // since systemd-resolved of this generation does not check a link's DoT
    // server itself.
    system_services(const settings::values& settings, const workflows::job_control& jobs,
                    tls_certificate_check certificate = {});
    // Services that nothing stops, for a tool or test that uses one call.
    explicit system_services(const settings::values& settings,
                             tls_certificate_check certificate = {});
    ~system_services() override;
    system_services(const system_services&) = delete;
    system_services& operator=(const system_services&) = delete;

    result_code request_dns_list(dns_list& out, progress_log& log) override;
    std::string list_service_address_without_dns() override;
    result_code ping_dns(const resolver_probe& probe, cached_figures& out) override;
    result_code measure_uncached(const uncached_probe& probe, uncached_figures& out) override;
    result_code measure_dot(const dot_probe& probe, dot_figures& out) override;
    bool ipv6_reachable() override;
    std::optional<bool> tcp_answers(const resolver_probe& probe) override;
    dnssec_state dnssec_of(const std::string& address, const std::string& signed_name,
                           const std::string& broken_name, const stop_signal* halt) override;
    // NetworkManager's DNS mode and /etc/resolv.conf (VANTORO_RESOLV_CONF).
    workflows::stub_model stub_resolver() override;
    void settle_unfinished_writes(progress_log& log) override;
    result_code adapter_manager_reachable(progress_log& log) override;
    result_code list_switchable_adapters(std::vector<adapter_info>& out,
                                         progress_log& log) override;
    result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                progress_log& log) override;
    result_code restore_adapter_dns(adapter_key key, progress_log& log) override;
    void sleep_ms(std::uint32_t milliseconds) override;
    std::uint32_t tick_count() override;
    // Why DNS over TLS is not offered here (in the window's language), or
    // empty when it is: NetworkManager hands DNS to systemd-resolved.
    std::optional<adapter_event> dns_over_tls_unavailable() override;

private:
    system_services(const settings::values& settings, const stop_signal& stop,
                    const workflows::job_control* jobs, tls_certificate_check certificate);
    dns_check checked_with_progress() const;
    // The authorities of every DoT check, loaded at the first one: loading
    // the system's store takes tens of milliseconds. A store that could not
    // be loaded is tried again next time.
    std::shared_ptr<const dot_trust_store> dot_trust() const;
    bool certificate_passes(const std::string& address, const std::string& tls_name,
                            tls_refusal& why) const;

    const settings::values settings;
    const stop_signal& stop;
    const workflows::job_control* jobs = nullptr;
    dns_list_client list_client;
    const std::unique_ptr<adapter_config> adapters;
    tls_certificate_check certificate_check;
    mutable std::mutex trust_mutex;
    mutable std::shared_ptr<const dot_trust_store> trust;
};
