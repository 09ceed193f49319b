#include "dnslist/dns_list_client.h"

#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/http_get.h"
#include "dnslist/list_service_url.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

bool stop_requested(const stop_signal* stop) {
    return stop != nullptr && stop->requested();
}

void report_failure(progress_log& log, list_event_kind kind, list_failure reason,
                    std::string detail, std::vector<event_value> values = {}) {
    // Every failure's line names a reason; a transfer that failed without
    // one libcurl's code tells apart still says it failed.
    if (reason == list_failure::none) {
        reason = list_failure::transfer_failed;
    }
    log.report(event_level::error, list_event{kind, std::move(values), reason, std::move(detail)});
}

result_code report_stop(progress_log& log) {
    log.report(event_level::warning,
               list_event{list_event_kind::stopped, {}, list_failure::stopped});
    return result_code::stopped;
}

result_code report_ca_file(progress_log& log, const std::string& path, list_failure reason,
                           std::string detail) {
    report_failure(log, list_event_kind::ca_file_invalid, reason, std::move(detail), {path});
    return result_code::setting_invalid;
}

// The answer as a code and its lines, from the failures that end an exchange
// before any body is read to the document's own verdict.
result_code read_answer(const http_get_outcome& answer, dns_list& out, progress_log& log,
                        const std::string& ca_file, std::uint32_t& unnamed_views) {
    switch (answer.failure) {
    case http_get_failure::not_started:
        report_failure(log, list_event_kind::not_started, answer.reason, answer.error);
        return result_code::local_resource_failed;
    case http_get_failure::ca_file_unusable:
        return report_ca_file(log, ca_file, answer.reason, answer.error);
    case http_get_failure::certificate_refused:
        report_failure(log, list_event_kind::certificate_refused, answer.reason, answer.error);
        return result_code::dns_list_certificate_refused;
    default:
        break;
    }
    if (answer.response_arrived && answer.status != 200) {
        report_failure(log, list_event_kind::status_refused, list_failure::bad_status, {},
                       {answer.status});
        return result_code::dns_data_request_refused;
    }
    // A time-out is the network's fault whether or not the status line came
    // before it.
    if (!answer.response_arrived || answer.failure == http_get_failure::timed_out) {
        report_failure(log, list_event_kind::network_failed, answer.reason, answer.error);
        return result_code::dns_list_network_error;
    }
    if (!answer.error.empty()) {
        report_failure(log, list_event_kind::unreadable, answer.reason, answer.error);
        return result_code::dns_list_data_abnormal;
    }

    // Whatever the Content-Type says, the body is read as JSON. Exceptions of
    // the JSON layer end here and become the "unreadable" code.
    try {
        const nlohmann::json document = parse_dns_list_body(answer.body);
        if (document.is_null()) {
            // The service answered, with nothing to offer: no other resolver
            // would help, so this is not the network's fault.
            return result_code::no_valid_dns_data;
        }
        log.report(event_level::info, list_event{list_event_kind::parsing});
        return read_dns_list_document(document, out, log, unnamed_views);
    } catch (const dns_list_document_error& error) {
        report_failure(log, list_event_kind::unreadable, error.reason, error.what());
        return result_code::dns_list_data_abnormal;
    } catch (const std::bad_alloc& error) {
        report_failure(log, list_event_kind::unreadable, list_failure::no_memory, error.what());
        return result_code::dns_list_data_abnormal;
    } catch (const std::exception& error) {
        // The JSON library's own type errors, should a walk of the tree meet
        // one the reader does not check first.
        report_failure(log, list_event_kind::unreadable, list_failure::wrong_type, error.what());
        return result_code::dns_list_data_abnormal;
    }
}

} // namespace

std::string dns_list_client::address_reached_without_dns() const {
    const list_service_url_check url = parse_list_service_url(source.url);
    if (!url.url) {
        return {};
    }
    // libcurl answers "localhost" and names under it itself, without a lookup.
    std::string host = url.url->name();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool local_name = host == "localhost" || host.ends_with(".localhost");
    if (!url.url->address_literal() && !local_name) {
        return {};
    }
    // A proxy given by name is found through DNS; a loopback address never
    // goes through one (http_get).
    const std::string& scheme_proxy =
        url.url->scheme == "https" ? source.proxies.https : source.proxies.http;
    if (!url.url->loopback() && (!scheme_proxy.empty() || !source.proxies.all.empty())) {
        return {};
    }
    return url.url->name();
}

result_code dns_list_client::request_dns_list(dns_list& out, progress_log& log,
                                              const stop_signal* stop) {
    if (stop_requested(stop)) {
        return report_stop(log);
    }
    const std::string& address = source.url;
    log.report(event_level::info, list_event{list_event_kind::requesting});
    const list_service_url_check url = parse_list_service_url(address);
    if (!url.url) {
        report_failure(log, list_event_kind::address_invalid, url.reason, url.problem,
                       {shown_list_service_url(address)});
        return result_code::setting_invalid;
    }
    // Only an HTTPS exchange reads the file; a plain one does not depend on it.
    const std::string& ca_file = source.ca_file;
    if (url.url->scheme == "https" && !ca_file.empty()) {
        if (ca_file_verdict verdict = check_ca_file(ca_file);
            verdict.reason != list_failure::none) {
            return report_ca_file(log, ca_file, verdict.reason, std::move(verdict.detail));
        }
    }

    const http_get_outcome answer =
        http_get(*url.url, {timeout, dns_list_format::max_body_bytes}, {ca_file}, stop);
    // A stop seen after the exchange still ends the job: the caller is about
    // to act on what this call returns.
    if (answer.failure == http_get_failure::stopped || stop_requested(stop)) {
        return report_stop(log);
    }
    return read_answer(answer, out, log, ca_file, unnamed_views);
}
