#pragma once

#include "adapters/adapter_config.h"
#include "core/stop_signal.h"
#include "dnslist/dns_list_client.h"
#include "workflows/job_control.h"
#include "workflows/selector_services.h"

#include <functional>
#include <string>

// The selector's services on this machine: the list service client, the
// in-process probe, NetworkManager through the adapter layer, the monotonic
// clock and a pause that the jobs' stop ends. Its only state is the list
// client's numbering of unnamed views, which goes on across the lists of one
// selector; the selector runs one job at a time, so one instance may serve
// every worker thread.
class system_services final : public selector_services {
public:
    // `jobs_stop` is the selector's: it ends a download or a pause at once.
    explicit system_services(const stop_signal& jobs_stop) : stop(jobs_stop) {}
    // The selector's jobs: their stop, and the display of their progress,
    // which hears when a written server is being checked.
    explicit system_services(const workflows::job_control& jobs_)
        : stop(jobs_.stop_signal_of_jobs()), jobs(&jobs_) {}
    // Services that nothing stops, for a tool or test that uses one call.
    system_services();

    result_code request_dns_list(dns_list& out, progress_log& log) override;
    result_code ping_dns(const resolver_probe& probe, std::uint32_t& average_ms) override;
    result_code measure_uncached(const uncached_probe& probe, uncached_figures& out) override;
    result_code measure_dot(const dot_probe& probe, dot_figures& out) override;
    bool ipv6_reachable() override;
    result_code list_switchable_adapters(std::vector<adapter_info>& out,
                                         progress_log& log) override;
    result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                progress_log& log) override;
    result_code restore_adapter_dns(adapter_key key, progress_log& log) override;
    void sleep_ms(std::uint32_t milliseconds) override;
    std::uint32_t tick_count() override;

    // Why DNS over TLS is not offered here (in the window's language), or
    // empty when it is: NetworkManager hands DNS to systemd-resolved.
    static std::string dot_unavailable_here();
    std::string dns_over_tls_unavailable() override { return dot_unavailable_here(); }

    // Process-wide, replaced (by tests) once on the main thread before any
    // operation and only read after. The check of a DNS-over-TLS server's
    // certificate and name, run before such a server is written; by default
    // the probe's own DoT check against the system's trust store (or
    // VANTORO_DOT_CA), since systemd-resolved of this generation does not
    // check a link's DoT server itself. An empty check refuses every such
    // write.
    static void set_certificate_check(tls_certificate_check check);
    // The TLS server name the resolver list gives an address ("" for none),
    // for a switch asked to use DNS over TLS; by default read from a fresh
    // download of the list.
    static void set_tls_name_lookup(std::function<std::string(const std::string&)> lookup);
    static std::string tls_name_of(const std::string& address);

private:
    dns_check checked_with_progress() const;

    const stop_signal& stop;
    const workflows::job_control* jobs = nullptr;
    dns_list_client list_client;
};
