/*
 * Decides the answer to a request from its head alone, keeping no state. answer_to runs its checks
 * in a fixed order and the first that fails settles the result, so a POST to an unknown path that
 * announces no body gets not_found rather than method_not_allowed. path_of reduces the target to
 * the path that is compared.
 */
#include "dnslist/listd/list_answer.h"

#include "dnslist/dns_list_format.h"

#include <algorithm>
#include <cctype>

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::string_view path_of(std::string_view target) {
    if (target.starts_with('/')) {
        return target;
    }
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (starts_with_ignoring_case(target, scheme)) {
            const std::string_view rest = target.substr(scheme.size());
            const std::size_t slash = rest.find('/');
            return slash == std::string_view::npos ? "/" : rest.substr(slash);
        }
    }
    return {};
}

list_answer answer_to(const list_request& request) {
    if (request.announces_body) {
        return list_answer::body_not_implemented;
    }
    // Only the exact text "HTTP/1.0" may omit Host; two Host fields are refused in either version.
    const std::size_t hosts_needed = request.version == "HTTP/1.0" ? 0 : 1;
    if (request.host_fields > 1 || request.host_fields < hosts_needed) {
        return list_answer::bad_request;
    }
    if (path_of(request.target) != dns_list_format::path) {
        return list_answer::not_found;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return list_answer::method_not_allowed;
    }
    return list_answer::document;
}
