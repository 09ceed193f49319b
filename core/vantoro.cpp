/*
 * Connects the selector's interface to the workflows: each operation passes the current services
 * and log on and returns the workflow's result. Until others are attached, both pointers refer to
 * process-long defaults.
 */
#include "core/vantoro.h"

#include "core/console_log.h"
#include "core/settings.h"
#include "workflows/selector_workflows.h"
#include "workflows/system_services.h"

#include <cstdio>
#include <utility>

namespace {

// Both live as long as the process, like the selector itself.
progress_log& fallback_log() {
    static console_log log(stderr);
    return log;
}

selector_services& machine_services() {
    static system_services services;
    return services;
}

} // namespace

vantoro::vantoro() : current_log(&fallback_log()), services(&machine_services()) {
    // Probes get the address of this object's flag, so a stop requested during an operation
    // reaches them.
    probing.stop = &stopping;
    probing.test_domain = settings::test_domain();
}

void vantoro::set_probing(unsigned parallel, std::string test_domain) {
    probing.parallel = parallel;
    probing.test_domain = std::move(test_domain);
}

// Keeps the address, not a copy, so the log must outlive its use here; the same holds for the
// services below.
void vantoro::attach_log(progress_log& log) {
    current_log = &log;
}

void vantoro::attach_services(selector_services& services_) {
    services = &services_;
}

result_code vantoro::init() {
    for (const auto& problem : setting_problems) {
        // Passed as an argument so that a percent sign in the text is not read as a format.
        current_log->log_warning("%s", problem.c_str());
    }
    return result_code::success;
}

result_code vantoro::auto_done(std::string& elapsed) {
    return workflows::auto_done(*services, *current_log, probing, elapsed);
}

// The result pointer is dereferenced without a check, so it must not be null.
result_code vantoro::freshen_dns(freshen_dns_info_result_data* result) {
    return workflows::freshen_dns(*services, *current_log, probing, *result);
}

result_code vantoro::freshen_adapter(freshen_adapter_info_result_data* result) {
    return workflows::freshen_adapter(*services, *current_log, *result);
}

// Receives no probing options, so the stop flag is not handed to this workflow.
result_code vantoro::switch_adapter_dns(adapter_key key, const std::string& dns) {
    return workflows::switch_adapter_dns(*services, *current_log, key, dns);
}

result_code vantoro::restore_adapter_dns(adapter_key key) {
    return workflows::restore_adapter_dns(*services, *current_log, key);
}
