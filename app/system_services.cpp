/*
 * Carries out the selector's services by translating between the workflows' types and those of the
 * probe, list and adapter code. Each measurement builds a request from the caller's probe, runs
 * one free function and copies its result into the caller's figures, turning faults of this
 * machine or a stop into a code of their own where the free function tells them apart. Adapter
 * changes pass through the one adapter configuration made at construction and take a check of the
 * written servers with them. The DoT measurement and the certificate check share a trust store
 * that is loaded on demand under a mutex.
 */
#include "app/system_services.h"

#include "adapters/adapter_dns.h"
#include "app/ipv6_route.h"
#include "core/tick_count.h"
#include "dnslist/dns_list_client.h"
#include "probe/dnssec_check.h"
#include "probe/dot_exchange.h"
#include "probe/ping_dns.h"
#include "probe/tcp_exchange.h"
#include "probe/uncached_lookup.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace {

// The class keeps its stop as a reference, so the services without jobs need a signal that
// outlives them. A function-local static is made once, at first use, even when several threads
// arrive together.
const stop_signal& never_raised() {
    static const stop_signal stop;
    return stop;
}

} // namespace

system_services::system_services(const settings::values& settings_,
                                 const workflows::job_control& jobs_,
                                 tls_certificate_check certificate)
    : system_services(settings_, jobs_.stop_signal_of_jobs(), &jobs_, std::move(certificate)) {}

// With null for the jobs the check after a write reports no progress; the rest works the same.
system_services::system_services(const settings::values& settings_,
                                 tls_certificate_check certificate)
    : system_services(settings_, never_raised(), nullptr, std::move(certificate)) {}

// Only a reference to the stop and a pointer to the jobs are kept, so both must outlive this
// object, while the settings are copied.
system_services::system_services(const settings::values& settings_, const stop_signal& stop_,
                                 const workflows::job_control* jobs_,
                                 tls_certificate_check certificate)
    : settings(settings_), stop(stop_), jobs(jobs_),
      list_client({settings_.list_service_url, settings_.list_service_ca_file, settings_.proxies}),
      adapters(system_adapter_config(settings_.test_domain)),
      certificate_check(std::move(certificate)) {
    // An empty function means that the caller brought no check, so this object's own takes its
    // place. The lambda holds the object's address, which stays right because the class can be
    // neither copied nor assigned.
    if (!certificate_check) {
        certificate_check = [this](const std::string& address, const std::string& tls_name,
                                   tls_refusal& why) {
            return certificate_passes(address, tls_name, why);
        };
    }
}

system_services::~system_services() = default;

result_code system_services::request_dns_list(dns_list& out, progress_log& log) {
    return list_client.request_dns_list(out, log, &stop);
}

std::string system_services::list_service_address_without_dns() {
    return list_client.address_reached_without_dns();
}

// The counts are handed out whatever the code, so a resolver that stayed silent still shows how
// many samples it was sent, while its average becomes 0 on failure.
result_code system_services::ping_dns(const resolver_probe& probe, cached_figures& out) {
    sampling_plan plan;
    // The early end is wired up only when the caller gave a rule for it; calling an empty
    // std::function would throw. The lambda refers to the caller's probe and the plan lives no
    // longer than this call.
    if (probe.enough_samples) {
        plan.enough = [&probe](const sample_summary& summary) {
            return probe.enough_samples(
                {summary.sent, summary.answered, summary.median_ms, summary.p90_ms});
        };
    }
    sample_summary samples;
    ping_dns_request request{probe.address, probe.test_domain, probe.stop};
    request.sampling = &plan;
    request.samples = &samples;
    std::uint32_t average_ms = 0;
    // The leading :: is needed: inside the class the bare name finds the member, which hides the
    // free function. The same holds for the other calls written this way.
    const auto code = ::ping_dns(request, average_ms);
    out.average_ms = code == result_code::success ? average_ms : 0;
    out.samples = {samples.sent, samples.answered, samples.median_ms, samples.p90_ms};
    return code;
}

namespace {

// There is no default case, so a compiler can warn when a verdict is added. Lost, and a value
// outside the enumeration, end at the return below the switch.
zone_name_outcome outcome_of(zone_name_verdict verdict) {
    switch (verdict) {
    case zone_name_verdict::does_not_exist:
        return zone_name_outcome::does_not_exist;
    case zone_name_verdict::no_address:
        return zone_name_outcome::no_address;
    case zone_name_verdict::address:
        return zone_name_outcome::address;
    case zone_name_verdict::lost:
        break;
    }
    return zone_name_outcome::lost;
}

} // namespace

result_code system_services::measure_uncached(const uncached_probe& probe, uncached_figures& out) {
    uncached_request request;
    request.address = probe.address;
    request.zone = probe.zone;
    request.stop = probe.stop;
    request.nowhere_tlds = probe.nowhere_tlds;
    request.zone_names = probe.zone_names;
    uncached_result result;
    const auto code = ::measure_uncached(request, result);
    if (code == result_code::success) {
        // The reset comes first because the answers are appended: a caller that reuses its figures
        // would otherwise keep the zone answers of the run before. On failure the caller's figures
        // stay as they were.
        out = {};
        out.mean_ms = result.uncached_ms;
        out.lost = result.lost;
        // Counts one for each zone name in the result, whatever its verdict; the names that exist
        // nowhere have their own count below.
        out.sent = static_cast<std::uint32_t>(result.zone_answers.size());
        for (const auto& answer : result.zone_answers) {
            out.zone_answers.push_back({answer.name, outcome_of(answer.verdict), answer.address});
        }
        out.answered_mean_ms = result.answered_mean_ms;
        out.median_ms = result.median_ms;
        out.tail_ms = result.max_ms;
        out.redirects = result.redirects;
        out.zone_addresses = result.zone_addresses;
        out.nowhere_sent = result.nowhere_sent;
        out.nowhere_lost = result.nowhere_lost;
        out.nowhere_redirects = result.nowhere_redirects;
        out.nowhere_mean_ms = result.nowhere_answered_mean_ms;
    }
    return code;
}

// The lock is held during the load, so threads that arrive together wait for one store instead of
// each loading its own. A store that is not ready is replaced at the next call, and the shared
// pointer keeps the old one alive for a check still using it. The store returned may itself not be
// ready, so callers look at its status.
std::shared_ptr<const dot_trust_store> system_services::dot_trust() const {
    std::lock_guard lock(trust_mutex);
    if (trust == nullptr || trust->status() != dot_trust_store::state::ready) {
        trust = std::make_shared<const dot_trust_store>(settings.dot_ca_file);
    }
    return trust;
}

result_code system_services::measure_dot(const dot_probe& probe, dot_figures& out) {
    // The request takes a bare pointer to the store, so this local must live until the exchange is
    // over.
    const auto store = dot_trust();
    // Running out of resources says nothing about the resolver, so it ends the measurement before
    // a connection is tried and is not recorded as a refusal.
    if (store->status() == dot_trust_store::state::out_of_resources) {
        return result_code::local_resource_failed;
    }
    dot_request request;
    request.address = probe.address;
    request.tls_name = probe.tls_name;
    request.test_domain = probe.test_domain;
    request.stop = probe.stop;
    request.trust = store.get();
    dot_result result;
    const auto status = ::measure_dot(request, result);
    if (status == dot_status::measured) {
        out = {true, {}, result.handshake_ms, result.first_query_ms, result.later_queries_ms};
        return result_code::success;
    }
    // A status that ends the measurement becomes its code and leaves the figures alone. What
    // remains is a verdict on the server: the call succeeds, with a refusal and three zero times
    // in the figures.
    if (const auto end = dot_measurement_end(status)) {
        return *end;
    }
    out = {false, dot_refusal_of(result), 0, 0, 0};
    return result_code::success;
}

// Has three results: true for a wanted answer, false for a server that gave none, and empty when a
// stop or a local fault kept the question open.
std::optional<bool> system_services::tcp_answers(const resolver_probe& probe) {
    const auto server = dns_server_address(probe.address);
    if (!server) {
        return false;
    }
    dns_exchange_request request;
    request.server = *server;
    request.question = dns_question{probe.test_domain};
    request.rule = answer_rule::records;
    // A connection and a query: two round trips, and room for a far one.
    request.timeout_ms = 1000;
    request.stop_on(probe.stop);
    const auto result = exchange_dns_query_tcp(request);
    if (result.status == exchange_status::stopped ||
        result.status == exchange_status::local_fault) {
        return std::nullopt;
    }
    // A reply alone is not enough: one that the records rule above does not accept has status
    // answered but wanted false, and counts as no.
    return result.status == exchange_status::answered && result.wanted;
}

dnssec_state system_services::dnssec_of(const std::string& address, const std::string& signed_name,
                                        const std::string& broken_name, const stop_signal* halt) {
    dnssec_request request;
    request.address = address;
    request.signed_name = signed_name;
    request.broken_name = broken_name;
    request.stop = halt;
    dnssec_verdict verdict = dnssec_verdict::unknown;
    // A check that did not succeed is unknown, never not_validating, so a stop or a fault is not
    // held against the resolver.
    if (check_dnssec(request, verdict) != result_code::success) {
        return dnssec_state::unknown;
    }
    switch (verdict) {
    case dnssec_verdict::validating:
        return dnssec_state::validating;
    case dnssec_verdict::not_validating:
        return dnssec_state::not_validating;
    case dnssec_verdict::unknown:
        break;
    }
    return dnssec_state::unknown;
}

workflows::stub_model system_services::stub_resolver() {
    std::string mode;
    // A mode that cannot be read leaves glibc, the stub of every machine
    // without NetworkManager's systemd-resolved mode.
    if (!adapters->dns_mode(mode).ok()) {
        mode.clear();
    }
    // A file that cannot be opened raises no exception here: nothing is inserted and the model is
    // made from the mode and an empty text.
    std::ifstream file(settings.resolv_conf_path);
    std::stringstream text;
    text << file.rdbuf();
    return workflows::stub_model_of(mode, text.str());
}

bool system_services::ipv6_reachable() {
    return has_ipv6_default_route();
}

void system_services::settle_unfinished_writes(progress_log& log) {
    ::settle_left_changes(*adapters, log);
}

result_code system_services::adapter_manager_reachable(progress_log& log) {
    return ::adapter_manager_reachable(*adapters, log);
}

result_code system_services::list_switchable_adapters(std::vector<adapter_info>& out,
                                                      progress_log& log) {
    return ::list_switchable_adapters(*adapters, out, log);
}

// The server's certificate and name checked by this program, over a
// connection of its own that must also answer the test domain: a server
// that fails either is never written for DNS over TLS.
bool system_services::certificate_passes(const std::string& address, const std::string& tls_name,
                                         tls_refusal& why) const {
    const auto store = dot_trust();
    dot_request request;
    request.address = address;
    request.tls_name = tls_name;
    request.test_domain = settings.test_domain;
    // Only the verdict is wanted here and no times are kept, so a single query will do.
    request.query_count = 1;
    request.trust = store.get();
    dot_result result;
    if (::measure_dot(request, result) == dot_status::measured) {
        return true;
    }
    // When the store is not ready the reason names the store and its detail, since the server's
    // certificate could not be judged. The reason is written only on failure.
    why = store->status() == dot_trust_store::state::ready
              ? dot_refusal_of(result)
              : tls_refusal{probe_failure::trust_store_unreadable, store->detail()};
    return false;
}

// The check after a write, telling the progress display that it runs.
dns_check system_services::checked_with_progress() const {
    // A written server passes when it answers a query for the test domain
    // (one datagram, not the three paced ones of a measurement, so that a
    // good switch costs one round trip more). A stop does not cut the check
    // short: a write that has begun is judged to its end, so that it stays
    // or is rolled back.
    return [this](const std::string& server) {
        // The pointer is null in services built without jobs. The report is made each time a
        // server is checked, just before its query.
        if (jobs != nullptr) {
            jobs->report(workflows::job_step::checking);
        }
        return dns_server_answers(server, settings.test_domain);
    };
}

result_code system_services::set_adapter_dns(adapter_key key, const dns_assignment& servers,
                                             progress_log& log) {
    return ::set_adapter_dns(*adapters, key, servers, checked_with_progress(), log,
                             certificate_check);
}

// Takes the same check of the servers as a new assignment but passes no certificate check.
result_code system_services::restore_adapter_dns(adapter_key key, progress_log& log) {
    return ::restore_adapter_dns(*adapters, key, checked_with_progress(), log);
}

std::optional<adapter_event> system_services::dns_over_tls_unavailable() {
    return ::dns_over_tls_unavailable(*adapters);
}

// Waits on the stop signal rather than the thread's own sleep, so raising the signal ends the
// pause early.
void system_services::sleep_ms(std::uint32_t milliseconds) {
    stop.sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t system_services::tick_count() {
    // Without the :: this would call itself without end.
    return ::tick_count();
}
