#pragma once

#include "core/events/list_events.h"
#include "core/stop_signal.h"
#include "dnslist/list_service_url.h"

#include <chrono>
#include <cstddef>
#include <string>

// One HTTP or HTTPS GET on libcurl, shaped for the list request: no redirects
// followed, only the scheme of the address, a total time-out and a cap on the
// body. HTTPS always checks the certificate chain, the host name or address
// and the dates, with TLS 1.2 or later; there is no way to turn that off. A
// loopback address never goes through a proxy; any other follows the user's
// proxy variables.
struct http_get_limits {
    std::chrono::milliseconds total_timeout;
    std::size_t max_body_bytes;
};

struct http_get_trust {
    // A PEM file of the only authorities trusted; empty for the system's store.
    std::string ca_file;
};

enum class http_get_failure {
    none,
    // The total time-out ran out, before or after the status line.
    timed_out,
    // The TLS peer's certificate was refused; the reason says which check.
    certificate_refused,
    // The authorities file could not be used.
    ca_file_unusable,
    body_too_large,
    // The stop flag was set: the exchange was cut off.
    stopped,
    // This machine's libcurl could not set the transfer up as asked (an
    // option its build refuses, no memory for a handle). Nothing was sent.
    not_started,
    // Anything else: refused connection, broken TLS, a body cut short...
    transfer,
};

struct http_get_outcome {
    // True as soon as the server answered with a status line; the list request
    // tells "never reached" from "answered but unreadable" by it.
    bool response_arrived = false;
    // The last status the server gave (0 before any).
    int status = 0;
    // The body as received. Only the body of a 200 answer is kept.
    std::string body;
    // Empty when the exchange ended normally; otherwise what went wrong, in
    // libcurl's (or OpenSSL's) own words. A non-200 answer is not read
    // further, so its error text means nothing.
    std::string error;
    http_get_failure failure = http_get_failure::none;
    // Why it failed, as a reason the front ends can word: set whenever
    // `failure` is; none otherwise.
    list_failure reason = list_failure::none;
};

// Blocks until the exchange has ended, or until `*stop` is requested (its
// descriptor wakes the wait at once). Never throws for network trouble.
http_get_outcome http_get(const list_service_url& url, const http_get_limits& limits,
                          const http_get_trust& trust = {}, const stop_signal* stop = nullptr);

// The same for an address not checked yet (tests, benchmarks): one that
// parse_list_service_url refuses fails as not_started with its reason.
http_get_outcome http_get(const std::string& url, const http_get_limits& limits,
                          const http_get_trust& trust = {}, const stop_signal* stop = nullptr);

struct ca_file_verdict {
    // ca_file_unopenable, ca_file_not_regular or ca_file_no_certificate;
    // none when the file can serve.
    list_failure reason = list_failure::none;
    // With ca_file_unopenable: the C library's strerror.
    std::string detail;
};

// Whether `path` can serve as the trusted authorities: it can be opened for
// reading, is a regular file, and holds a PEM certificate. Never blocks on a
// FIFO or device in the file's place.
ca_file_verdict check_ca_file(const std::string& path);

// The same verdict as one English sentence, or empty when the file can serve.
std::string ca_file_problem(const std::string& path);
