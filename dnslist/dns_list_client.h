#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "core/settings.h"
#include "core/stop_signal.h"
#include "dnslist/dns_list.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Where the list document is and whom to trust for it, as the settings give
// them (settings::values::list_service_url and list_service_ca_file).
struct list_source {
    // The whole address; it may be malformed: the client checks it.
    std::string url;
    // A PEM file of the only authorities trusted over HTTPS; empty for the
    // system's trust store.
    std::string ca_file;
    // The proxy variables, to tell whether the service is reached through a
    // proxy (libcurl reads them itself for the transfer).
    settings::proxy_variables proxies{};
};

// The list service operation. Every call builds its own connection to the
// source's address and refuses a malformed address before anything goes on
// the wire. All it keeps between calls is the numbering of views without a
// name (unknow1, unknow2, ...), which goes on from one document to the next;
// one call at a time.
class dns_list_client {
public:
    // The whole exchange may take this long before it counts as failed.
    static constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(30);

    // Tests shorten the time-out so that a silent service costs them little.
    explicit dns_list_client(list_source from,
                             std::chrono::milliseconds total_timeout = default_timeout)
        : source(std::move(from)), timeout(total_timeout) {}

    // Downloads and reads the list document into `out`, in the document's
    // order, replacing what it held. Blocks for the whole exchange, or until
    // `*stop` is requested. `out` is changed only on success. Returns:
    // - success, or the document's own 10 to 12 (12 also for a `null` body);
    // - dns_list_network_error (8) only when the service could not be reached
    //   or the exchange broke off or ran out of time: the one outcome a
    //   caller may answer by trying other resolvers;
    // - dns_list_data_abnormal (9) for an answer that cannot be read;
    // - dns_data_request_refused (11) for a status other than 200;
    // - setting_invalid (17) for an unusable address or CA file, found before
    //   anything is sent;
    // - dns_list_certificate_refused (18) for a refused certificate;
    // - local_resource_failed (19) when this machine's libcurl cannot set the
    //   request up (no handle, an option its build refuses);
    // - stopped (20) when `*stop` was set before or during the exchange.
    result_code request_dns_list(dns_list& out, progress_log& log,
                                 const stop_signal* stop = nullptr);

    // The service's address when it is reached without any name lookup: an
    // IP literal or localhost (which libcurl answers itself), fetched
    // directly (a loopback address, or no proxy variable set). No DNS
    // setting then changes whether it can be reached. Empty for any other
    // host name, a proxy that may be named, or an address refused.
    std::string address_reached_without_dns() const;

private:
    list_source source;
    std::chrono::milliseconds timeout;
    std::uint32_t unnamed_views = 0;
};
