#pragma once

#include "adapters/adapter_config.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/stop_signal.h"
#include "dnslist/dns_list.h"
#include "workflows/switchable_adapter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One resolver measurement as the workflows ask for it.
struct resolver_probe {
    std::string address;
    // A checked name (settings::domain_name_problem).
    std::string test_domain;
    // When set, the probe ends promptly with result_code::stopped. May be
    // null.
    const stop_signal* stop = nullptr;
};

// Everything the selector's workflows need from the outside world, in one
// narrow table so that tests can script every answer and the clock. The
// system implementation (system_services) wires the real layers.
//
// A workflow calls these on its own worker thread, one call at a time, except
// ping_dns: that one is called from several threads at once when resolvers
// are measured side by side.
class selector_services {
public:
    virtual ~selector_services() = default;

    // Downloads the list document into `out` (adds only). Returns success, 8
    // to 12 (8 only when the service could not be reached), setting_invalid,
    // dns_list_certificate_refused or stopped; writes its own progress lines.
    virtual result_code request_dns_list(dns_list& out, progress_log& log) = 0;
    // Probes one resolver. Success with the average time in milliseconds;
    // ping_dns_failed when it did not answer in time or answered wrongly;
    // stopped when the probe's stop ended it; local_resource_failed when this
    // machine could not send (no socket, descriptor or route). Thread-safe;
    // each call keeps its own sockets.
    virtual result_code ping_dns(const resolver_probe& probe, std::uint32_t& average_ms) = 0;
    // The switchable adapters, busiest first; `out` untouched on failure.
    virtual result_code list_switchable_adapters(std::vector<switchable_adapter>& out,
                                                 progress_log& log) = 0;
    // Writes the servers (an IPv4 pair, the IPv6 pair when there is one) to
    // the adapter with this key, keeps them only when the device shows them
    // and the new first server answers, and logs what failed. Success, 4, 6
    // or 7.
    virtual result_code set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                        progress_log& log) = 0;
    // Puts back the adapter's own DNS setting from before the first write
    // (success, with a line, when there is none). Success, 4 or 7.
    virtual result_code restore_adapter_dns(adapter_key key, progress_log& log) = 0;
    // Blocks the calling thread; a stop of the running job ends the pause
    // early (the workflow then sees the stop).
    virtual void sleep_ms(std::uint32_t milliseconds) = 0;
    // Milliseconds, 32 bits, wrapping; only differences are meaningful.
    virtual std::uint32_t tick_count() = 0;
};
