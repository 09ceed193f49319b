// side-by-side-probe: the selector's probing loop with the real probe engine,
// keeping each resolver's unrounded average (ping_dns_exact) that ping_dns
// would cut to whole milliseconds.
//
//   side-by-side-probe PARALLEL ADDRESS...
//
// Prints one line per resolver in the order given: ADDRESS and its average
// in milliseconds with three decimals, or "silent". The probe is ping_dns's
// own: three A queries, 500 ms time-out, answers must answer.
#include "core/progress_log.h"
#include "core/settings.h"
#include "core/tick_count.h"
#include "probe/ping_dns.h"
#include "workflows/resolver_probing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

class engine_services final : public selector_services {
public:
    std::mutex mutex;
    std::map<std::string, double> average_ms;

    result_code request_dns_list(dns_list&, progress_log&) override {
        return result_code::dns_list_network_error;
    }
    // The paced queries alone, as the figure compared has always been.
    result_code ping_dns(const resolver_probe& probe, cached_figures& out) override {
        double mean = 0;
        if (const auto result = ping_dns_exact(
                ping_dns_request{probe.address, probe.test_domain, probe.stop}, mean);
            result != result_code::success) {
            return result;
        }
        std::lock_guard lock(mutex);
        average_ms[probe.address] = mean;
        out.average_ms = static_cast<std::uint32_t>(mean);
        return result_code::success;
    }
    // The bench compares the cached figures only.
    result_code measure_uncached(const uncached_probe&, uncached_figures&) override {
        return result_code::ping_dns_failed;
    }
    result_code measure_dot(const dot_probe&, dot_figures&) override {
        return result_code::ping_dns_failed;
    }
    bool ipv6_reachable() override { return false; }
    // DoT is not measured here.
    std::optional<adapter_event> dns_over_tls_unavailable() override {
        return adapter_event{adapter_event_kind::dns_mode_not_resolved, {"none"}};
    }
    void settle_unfinished_writes(progress_log&) override {}
    std::string list_service_address_without_dns() override { return {}; }
    result_code list_switchable_adapters(std::vector<adapter_info>&, progress_log&) override {
        return result_code::enum_adapters_failed;
    }
    result_code set_adapter_dns(adapter_key, const dns_assignment&, progress_log&) override {
        return result_code::switch_adapter_dns_failed;
    }
    result_code restore_adapter_dns(adapter_key, progress_log&) override {
        return result_code::switch_adapter_dns_failed;
    }
    void sleep_ms(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::uint32_t tick_count() override { return ::tick_count(); }
};

} // namespace

int main(int argc, char** argv) {
    unsigned parallel = 0;
    if (argc < 3 || !settings::parse_probe_parallel(argv[1], parallel)) {
        std::fprintf(stderr, "usage: side-by-side-probe PARALLEL ADDRESS...\n");
        return 64;
    }
    dns_list list;
    for (int i = 2; i < argc; ++i) {
        list.push_back({"bench", argv[i], ""});
    }
    engine_services services;
    discarding_log log;
    workflows::probing_options options;
    options.parallel = parallel;
    options.test_domain =
        settings::read([](const char* name) { return std::getenv(name); }).test_domain;
    workflows::measure_resolvers(services, log, list, options, workflows::probe_wording::refresh);
    for (int i = 2; i < argc; ++i) {
        const auto found = services.average_ms.find(argv[i]);
        if (found == services.average_ms.end()) {
            std::printf("%s silent\n", argv[i]);
        } else {
            std::printf("%s %.3f\n", argv[i], found->second);
        }
    }
    return 0;
}
