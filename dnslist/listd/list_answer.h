#pragma once

#include <cstddef>
#include <string_view>

// One request as the list service judges it, once the HTTP library has read
// its head.
struct list_request {
    std::string_view method;
    // As the client wrote it, without the query: "/Api/getLdns", or in
    // absolute form "http://host/Api/getLdns".
    std::string_view target;
    // "HTTP/1.1" or "HTTP/1.0".
    std::string_view version;
    std::size_t host_fields = 0;
    // A Content-Length other than 0, or a Transfer-Encoding.
    bool announces_body = false;
};

enum class list_answer {
    // 200 with the document (its head alone for HEAD).
    document,
    not_found,
    // 405 with "Allow: GET, HEAD".
    method_not_allowed,
    // 400, and the connection ends: an HTTP/1.1 request without exactly one
    // Host, or any request with more than one.
    bad_request,
    // 501, and the connection ends: the one resource takes no body, and
    // skipping one would be a second framing to get right.
    body_not_implemented,
};

list_answer answer_to(const list_request& request);

// The path of a target in origin form or absolute form; "*" and anything
// else that names no path give "".
std::string_view path_of(std::string_view target);
