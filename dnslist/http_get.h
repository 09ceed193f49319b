#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// One HTTP or HTTPS GET on libcurl, shaped for the list request: no redirects
// followed, only the scheme of the address, a total time-out and a cap on the
// body. HTTPS always checks the certificate chain, the host name or address
// and the dates, with TLS 1.2 or later; there is no way to turn that off.
struct http_get_limits {
    std::chrono::milliseconds total_timeout;
    std::size_t max_body_bytes;
};

struct http_get_trust {
    // A PEM file of the only authorities trusted; empty for the system's store.
    std::string ca_file;
    // The host of the address (an IPv6 address without brackets): when set,
    // a certificate for another name is told apart as "wrong name".
    std::string peer_name;
};

enum class http_get_failure {
    none,
    // The total time-out ran out, before or after the status line.
    timed_out,
    // The TLS peer's certificate was refused; see certificate_problem.
    certificate_refused,
    body_too_large,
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
    // Empty when the exchange ended normally; otherwise what went wrong. A
    // non-200 answer is not read further, so its error text means nothing.
    std::string error;
    http_get_failure failure = http_get_failure::none;
    // With certificate_refused: "untrusted", "wrong name", "expired" or "not
    // yet valid".
    std::string certificate_problem;
};

// Blocks until the exchange has ended. Never throws for network trouble.
http_get_outcome http_get(const std::string& url, const http_get_limits& limits,
                          const http_get_trust& trust = {});
