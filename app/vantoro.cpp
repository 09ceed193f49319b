/*
 * Forwards every operation except init to the function of the same name in workflows, with the
 * current services, log and probing settings, and returns its result code unchanged. The
 * constructor sets defaults that work without any attach call; the setters replace them before the
 * first operation. The one job member is shared by the default services, the probing settings and
 * the writes, so a single stop request goes to all of them.
 */
#include "app/vantoro.h"

#include "app/descriptor_room.h"
#include "app/system_services.h"
#include "core/console_log.h"
#include "core/settings.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Both live as long as the process, like the selector itself.
progress_log& fallback_log() {
    static console_log log(stderr);
    return log;
}

selector_services& machine_services(const workflows::job_control& jobs) {
    // Only the first call's `jobs` is used, to build the object; later calls return that same
    // object, still tied to the first job.
    static system_services services(jobs);
    return services;
}

} // namespace

// `job` is declared ahead of `services`, so it is already constructed when machine_services takes
// a reference to it; keep that member order.
vantoro::vantoro() : current_log(&fallback_log()), services(&machine_services(job)) {
    probing.job = &job;
    probing.test_domain = settings::test_domain();
    probing.uncached_zone = settings::uncached_zone();
}

void vantoro::set_uncached_zone(std::string zone) {
    probing.uncached_zone = std::move(zone);
}

unsigned vantoro::set_probing(unsigned parallel, std::string test_domain, std::string& note) {
    // Clamping comes first, so the note names the clamped count: 100 asked with room for 20 is
    // reported as 64 lowered to 20. With enough room `note` is left as it was.
    parallel = std::clamp(parallel, settings::min_probe_parallel, settings::max_probe_parallel);
    const unsigned room = probes_within_descriptor_limit();
    if (room < parallel) {
        note = "可用文件描述符不足，同时测速数由[" + std::to_string(parallel) + "]降为[" +
               std::to_string(room) + "]...";
        parallel = room;
    }
    probing.parallel = parallel;
    probing.test_domain = std::move(test_domain);
    return parallel;
}

void vantoro::warn_at_init(std::string line) {
    init_warnings.push_back(std::move(line));
}

void vantoro::attach_log(progress_log& log) {
    current_log = &log;
}

void vantoro::attach_services(selector_services& services_) {
    services = &services_;
}

result_code vantoro::init() {
    for (const auto& line : init_warnings) {
        // The "%s" keeps a percent sign inside a warning from being read as a format.
        current_log->log_warning("%s", line.c_str());
    }
    return result_code::success;
}

result_code vantoro::auto_done(auto_done_result_data* result) {
    return workflows::auto_done(*services, *current_log, probing, *result);
}

result_code vantoro::freshen_dns(freshen_dns_info_result_data* result) {
    return workflows::freshen_dns(*services, *current_log, probing, *result);
}

result_code vantoro::freshen_adapter(freshen_adapter_info_result_data* result) {
    return workflows::freshen_adapter(*services, *current_log, *result);
}

result_code vantoro::switch_adapter_dns(adapter_key key, const std::string& dns, bool force) {
    return workflows::switch_adapter_dns(*services, *current_log, key, dns, &job,
                                         {probing.uncached_zone, force});
}

result_code vantoro::switch_adapter_dns(adapter_key key, const std::string& dns,
                                        const std::string& tls_name, bool force) {
    return workflows::switch_adapter_dns(*services, *current_log, key, dns, &job,
                                         {probing.uncached_zone, force, tls_name});
}

result_code vantoro::restore_adapter_dns(adapter_key key) {
    return workflows::restore_adapter_dns(*services, *current_log, key, &job);
}
