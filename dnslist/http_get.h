#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// One plain HTTP GET on libcurl, shaped for the list request: no redirects
// followed, HTTP only, a total time-out and a cap on the body.
struct http_get_limits {
    std::chrono::milliseconds total_timeout;
    std::size_t max_body_bytes;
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
};

// Blocks until the exchange has ended. Never throws for network trouble.
http_get_outcome http_get(const std::string& url, const http_get_limits& limits);
