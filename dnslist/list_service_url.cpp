#include "dnslist/list_service_url.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>

namespace {

list_service_url_check refused(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A DNS name of labels of letters, digits and hyphens, or a dotted IPv4
// address. A name whose last label is all digits must be a whole IPv4 address:
// resolvers read "10.1" as an address, not as a name.
std::string host_name_problem(std::string_view host) {
    if (host.size() > 253) {
        return "the host name is longer than 253 characters";
    }
    std::string_view last_label;
    for (std::size_t start = 0; start <= host.size();) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63) {
            return "the host name has an empty label or one longer than 63 characters";
        }
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return is_alnum(c) || c == '-'; })) {
            return "the host name may hold only letters, digits, '-' and '.'";
        }
        if (label.front() == '-' || label.back() == '-') {
            return "a label of the host name starts or ends with '-'";
        }
        last_label = label;
        start = dot + 1;
    }
    const bool numeric = std::all_of(last_label.begin(), last_label.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    in_addr ipv4{};
    if (numeric && ::inet_pton(AF_INET, std::string(host).c_str(), &ipv4) != 1) {
        return "the host is not a valid IPv4 address";
    }
    return {};
}

std::string host_problem(std::string_view host) {
    if (host.empty()) {
        return "the address has no host";
    }
    if (host.front() == '[') {
        in6_addr ipv6{};
        if (host.back() != ']' ||
            ::inet_pton(AF_INET6, std::string(host.substr(1, host.size() - 2)).c_str(), &ipv6) !=
                1) {
            return "the host in brackets is not a valid IPv6 address";
        }
        return {};
    }
    return host_name_problem(host);
}

// RFC 3986 path characters, with %XX escapes well-formed.
bool valid_path(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size() || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!is_alnum(c) &&
                   std::string_view("-._~!$&'()*+,;=:@/").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string list_service_url::text() const {
    return scheme + "://" + host + (port != 0 ? ":" + std::to_string(port) : "") + path;
}

std::string list_service_url::name() const {
    return host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
}

list_service_url_check parse_list_service_url(std::string_view text) {
    if (std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f ||
                   static_cast<unsigned char>(c) >= 0x80;
        })) {
        return refused("the address holds a space, a control or a non-ASCII character");
    }
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) {
        return refused("the address does not start with http:// or https://");
    }
    std::string scheme(text.substr(0, separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        return refused("the scheme must be http or https, not \"" + scheme + "\"");
    }

    const std::string_view rest = text.substr(separator + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    const std::string_view path = rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos) {
        return refused("the address must not carry a user name or password");
    }

    // The port follows the last ':' outside the brackets of an IPv6 address.
    const std::size_t bracket = authority.rfind(']');
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && bracket != std::string_view::npos && colon < bracket) {
        colon = std::string_view::npos;
    }
    const std::string_view host = authority.substr(0, colon);
    if (const std::string problem = host_problem(host); !problem.empty()) {
        return refused(problem);
    }
    int port = 0;
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return refused("the port is not a number from 1 to 65535");
        }
        port = std::stoi(std::string(digits));
        if (port < 1 || port > 65535) {
            return refused("the port is not a number from 1 to 65535");
        }
    }
    if (path.find_first_of("?#") != std::string_view::npos) {
        return refused("the address must not carry a query or a fragment");
    }
    if (!valid_path(path)) {
        return refused("the path holds a character that is not allowed in a URL path");
    }
    return {
        list_service_url{scheme, std::string(host), port, path.empty() ? "/" : std::string(path)},
        {}};
}

std::string shown_list_service_url(std::string_view text) {
    const std::size_t separator = text.find("://");
    const std::size_t authority = separator == std::string_view::npos ? 0 : separator + 3;
    const std::size_t authority_end = std::min(text.find_first_of("/?#", authority), text.size());
    const std::size_t at = text.rfind('@', authority_end);
    if (at == std::string_view::npos || at < authority) {
        return std::string(text);
    }
    return std::string(text.substr(0, authority)) + "***" + std::string(text.substr(at));
}
