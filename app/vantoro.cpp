#include "app/vantoro.h"

#include "app/descriptor_room.h"
#include "app/system_services.h"
#include "core/console_log.h"
#include "core/server_address.h"
#include "dnslist/http_get.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

namespace {

// Both live as long as the process, like the selector itself.
progress_log& fallback_log() {
    static console_log log(stderr);
    return log;
}

// The list client's verdict on a file of authorities, as a reason of the
// jobs' line. It gives no other reason for a file.
job_failure trust_failure_of(list_failure reason) {
    if (reason == list_failure::none) {
        return job_failure::none;
    }
    if (reason == list_failure::ca_file_unopenable) {
        return job_failure::file_unopenable;
    }
    if (reason == list_failure::ca_file_not_regular) {
        return job_failure::file_not_regular;
    }
    return job_failure::file_without_certificate;
}

// Why the authorities for DNS-over-TLS certificates cannot be read, checked
// as the list client checks VANTORO_LIST_CA; no reason when they can (or are
// the system's).
workflows::dot_trust_fault dot_trust_problem(const std::string& ca_file) {
    if (ca_file.empty()) {
        return {};
    }
    ca_file_verdict verdict = check_ca_file(ca_file);
    return {ca_file, trust_failure_of(verdict.reason), std::move(verdict.detail)};
}

workflows::probing_options probing_of(const settings::values& settings,
                                      workflows::job_control& job) {
    workflows::probing_options probing;
    probing.job = &job;
    probing.parallel = settings.probe_parallel;
    probing.test_domain = settings.test_domain;
    probing.uncached_zone = settings.uncached_zone;
    probing.default_dns = settings.default_dns;
    probing.default_backup_dns = settings.default_backup_dns;
    probing.nowhere_tlds = settings.nowhere_tlds;
    probing.dnssec_signed = settings.dnssec_signed;
    probing.dnssec_broken = settings.dnssec_broken;
    return probing;
}

} // namespace

vantoro::vantoro(const settings::values& settings_)
    : settings(settings_), current_log(&fallback_log()),
      own_services(std::make_unique<system_services>(settings, job)), services(own_services.get()),
      probing(probing_of(settings, job)) {}

vantoro::vantoro(const settings::values& settings_, selector_services& services_)
    : settings(settings_), current_log(&fallback_log()), services(&services_),
      probing(probing_of(settings, job)) {}

vantoro::~vantoro() = default;

unsigned vantoro::set_parallel(unsigned parallel, std::optional<job_event>& note) {
    parallel = std::clamp(parallel, settings::min_probe_parallel, settings::max_probe_parallel);
    const unsigned room = probes_within_descriptor_limit();
    if (room < parallel) {
        note = job_event{job_event_kind::parallel_lowered, {parallel, room}};
        parallel = room;
    }
    probing.parallel = parallel;
    return parallel;
}

void vantoro::warn_at_init(std::string line) {
    init_warnings.push_back(std::move(line));
}

void vantoro::warn_at_init(job_event note) {
    init_warnings.emplace_back(std::move(note));
}

void vantoro::attach_log(progress_log& log) {
    current_log = &log;
}

workflows::probing_options vantoro::job_options() const {
    auto options = probing;
    options.dot_trust_problem = dot_trust_problem(settings.dot_ca_file);
    return options;
}

result_code vantoro::init() {
    for (const auto& warning : init_warnings) {
        if (const auto* line = std::get_if<std::string>(&warning)) {
            current_log->log_warning("%s", line->c_str());
        } else {
            current_log->report(event_level::warning, std::get<job_event>(warning));
        }
    }
    return result_code::success;
}

result_code vantoro::auto_done(auto_done_result_data* result) {
    return workflows::auto_done(*services, *current_log, job_options(), *result);
}

result_code vantoro::freshen_dns(freshen_dns_info_result_data* result) {
    return workflows::freshen_dns(*services, *current_log, job_options(), *result);
}

result_code vantoro::freshen_adapter(freshen_adapter_info_result_data* result) {
    return workflows::freshen_adapter(*services, *current_log, *result);
}

result_code vantoro::switch_adapter_dns(adapter_key key, const std::string& dns, bool force) {
    return workflows::switch_adapter_dns(*services, *current_log, key, dns, &job,
                                         {probing.uncached_zone,
                                          force,
                                          "",
                                          {},
                                          probing.nowhere_tlds,
                                          {probing.default_dns, probing.default_backup_dns}});
}

result_code vantoro::switch_adapter_dns(adapter_key key, const std::string& dns,
                                        const std::string& tls_name, bool force) {
    return workflows::switch_adapter_dns(*services, *current_log, key, dns, &job,
                                         {probing.uncached_zone,
                                          force,
                                          tls_name,
                                          dot_trust_problem(settings.dot_ca_file),
                                          probing.nowhere_tlds,
                                          {probing.default_dns, probing.default_backup_dns}});
}

result_code vantoro::switch_adapter_dns_over_tls(adapter_key key, const std::string& dns,
                                                 bool force) {
    if (const auto code = workflows::refuse_unreadable_dot_trust(
            dot_trust_problem(settings.dot_ca_file), *current_log);
        code != result_code::success) {
        return code;
    }
    if (auto unavailable = services->dns_over_tls_unavailable()) {
        current_log->report(event_level::error, std::move(*unavailable));
        return result_code::switch_adapter_dns_failed;
    }
    dns_list list;
    discarding_log quiet;
    if (services->request_dns_list(list, quiet) == result_code::stopped) {
        return result_code::stopped;
    }
    std::string tls_name;
    for (const auto& entry : list) {
        if (same_address(entry.address, dns) && !entry.tls_name.empty()) {
            tls_name = entry.tls_name;
            break;
        }
    }
    if (tls_name.empty()) {
        current_log->report(event_level::error, job_event{job_event_kind::no_tls_name, {dns}});
        return result_code::switch_adapter_dns_failed;
    }
    return switch_adapter_dns(key, dns, tls_name, force);
}

result_code vantoro::restore_adapter_dns(adapter_key key) {
    return workflows::restore_adapter_dns(*services, *current_log, key, &job);
}
