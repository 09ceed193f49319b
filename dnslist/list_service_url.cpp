#include "dnslist/list_service_url.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <curl/curl.h>
#include <netinet/in.h>

namespace {

// Why an address is refused: the reason the front ends word, and the same in
// English, naming the part at fault, for the event's detail.
struct refusal {
    list_failure reason = list_failure::none;
    std::string text;
    bool empty() const { return reason == list_failure::none; }
};

list_service_url_check refused(refusal why) {
    return {std::nullopt, std::move(why.text), why.reason};
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

const refusal no_scheme{list_failure::address_no_scheme,
                        "the address does not start with http:// or https://"};
const refusal no_host{list_failure::address_no_host, "the address has no host"};
const refusal bad_port{list_failure::address_port, "the port is not a number from 1 to 65535"};
const refusal bad_ipv6{list_failure::address_ipv6,
                       "the host in brackets is not a valid IPv6 address"};
const char* const bad_ipv4_text = "the host is not a valid IPv4 address";
const refusal bad_ipv4{list_failure::address_ipv4, bad_ipv4_text};
const refusal bad_path{list_failure::address_path,
                       "the path holds a character that is not allowed in a URL path"};

refusal host_name_refusal(const char* text) {
    return {list_failure::address_host_name, text};
}

refusal not_plain(const std::string& part, const std::string& read_as) {
    return {list_failure::address_not_plain,
            "the " + part + " is not written plainly (libcurl reads it as " + read_as + ")"};
}

// libcurl's refusals in the words the rest of the check uses.
refusal problem_of(CURLUcode code) {
    switch (code) {
    case CURLUE_BAD_SCHEME:
    case CURLUE_MALFORMED_INPUT:
    case CURLUE_BAD_SLASHES:
        return no_scheme;
    case CURLUE_NO_HOST:
        return no_host;
    case CURLUE_USER_NOT_ALLOWED:
        return {list_failure::address_credentials,
                "the address must not carry a user name or password"};
    case CURLUE_BAD_PORT_NUMBER:
        return bad_port;
    case CURLUE_BAD_IPV6:
        return bad_ipv6;
    case CURLUE_BAD_PATH:
        return bad_path;
    default:
        return {list_failure::address_unreadable,
                std::string("libcurl cannot read the address: ") + curl_url_strerror(code)};
    }
}

// One part of libcurl's parse; nullopt when the address has none.
std::optional<std::string> part_of(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

// A DNS name of labels of letters, digits and hyphens, or a dotted IPv4
// address. A name whose last label is all digits must be a whole IPv4 address:
// resolvers read "10.1" as an address, not as a name.
refusal host_name_problem(std::string_view host) {
    if (host.size() > 253) {
        return host_name_refusal("the host name is longer than 253 characters");
    }
    std::string_view last_label;
    for (std::size_t start = 0; start <= host.size();) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63) {
            return host_name_refusal(
                "the host name has an empty label or one longer than 63 characters");
        }
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return is_alnum(c) || c == '-'; })) {
            return host_name_refusal("the host name may hold only letters, digits, '-' and '.'");
        }
        if (label.front() == '-' || label.back() == '-') {
            return host_name_refusal("a label of the host name starts or ends with '-'");
        }
        last_label = label;
        start = dot + 1;
    }
    const bool numeric = std::all_of(last_label.begin(), last_label.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    in_addr ipv4{};
    if (numeric && ::inet_pton(AF_INET, std::string(host).c_str(), &ipv4) != 1) {
        return bad_ipv4;
    }
    return {};
}

// libcurl has checked a bracketed host already; a name is held to DNS rules.
refusal host_problem(std::string_view host) {
    if (host.starts_with('[')) {
        return {};
    }
    return host_name_problem(host);
}

// RFC 3986 path characters, with %XX escapes well-formed. libcurl passes
// anything that is not a space or a control character.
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

// libcurl quietly rewrites some addresses ("10.1" becomes 10.0.0.1, "host:"
// loses its colon, ":000443" becomes 443, "/a/../b" becomes "/b", an empty
// fragment goes). Such an address is not asked for the way it reads, so the
// parse must be the text as written.
refusal rewritten_problem(std::string_view text, const list_service_url& url) {
    const std::string scheme_part = url.scheme + "://";
    if (!starts_with_ignoring_case(text, scheme_part)) {
        return no_scheme;
    }
    std::string_view rest = text.substr(scheme_part.size());
    std::size_t host_length = url.host.size();
    if (url.host.starts_with('[')) {
        // libcurl writes an IPv6 address in its shortest form; the same
        // address in a longer form reads the same.
        const std::size_t close = rest.find(']');
        host_length = close == std::string_view::npos ? 0 : close + 1;
        const std::string written_text(host_length > 1 ? rest.substr(1, host_length - 2) : "");
        in6_addr written{};
        in6_addr parsed{};
        if (!rest.starts_with('[') || ::inet_pton(AF_INET6, written_text.c_str(), &written) != 1 ||
            ::inet_pton(AF_INET6, url.name().c_str(), &parsed) != 1 ||
            std::memcmp(&written, &parsed, sizeof written) != 0) {
            return not_plain("host", url.host);
        }
    } else if (!starts_with_ignoring_case(rest, url.host)) {
        // A short or hexadecimal IPv4 address that libcurl completed.
        in_addr ipv4{};
        return !rest.empty() && is_alnum(rest.front()) &&
                       ::inet_pton(AF_INET, url.host.c_str(), &ipv4) == 1
                   ? refusal{list_failure::address_ipv4,
                             std::string(bad_ipv4_text) + " (libcurl reads it as " + url.host + ")"}
                   : not_plain("host", url.host);
    }
    rest.remove_prefix(host_length);
    const std::string port_part = url.port != 0 ? ":" + std::to_string(url.port) : "";
    if (!rest.starts_with(port_part) ||
        (rest.size() > port_part.size() && rest[port_part.size()] != '/')) {
        return bad_port;
    }
    rest.remove_prefix(port_part.size());
    if (rest != url.path && !(rest.empty() && url.path == "/")) {
        return not_plain("path", url.path);
    }
    return {};
}

} // namespace

void list_service_url::parse_deleter::operator()(Curl_URL* url) const {
    curl_url_cleanup(url);
}

std::string list_service_url::text() const {
    return part_of(parsed.get(), CURLUPART_URL).value_or("");
}

std::string list_service_url::name() const {
    return host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
}

bool list_service_url::loopback() const {
    const std::string address = name();
    in_addr ipv4{};
    if (::inet_pton(AF_INET, address.c_str(), &ipv4) == 1) {
        return (ntohl(ipv4.s_addr) >> 24) == 127;
    }
    in6_addr ipv6{};
    if (::inet_pton(AF_INET6, address.c_str(), &ipv6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&ipv6) ||
               (IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127);
    }
    std::string lowered(address);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    return lowered == "localhost";
}

bool list_service_url::address_literal() const {
    const std::string address = name();
    in6_addr parsed_address{};
    return ::inet_pton(AF_INET, address.c_str(), &parsed_address) == 1 ||
           ::inet_pton(AF_INET6, address.c_str(), &parsed_address) == 1;
}

list_service_url_check parse_list_service_url(std::string_view text) {
    // libcurl takes non-ASCII host names and some control characters; an
    // address from the environment has no business holding either.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f ||
                   static_cast<unsigned char>(c) >= 0x80;
        })) {
        return refused({list_failure::address_character,
                        "the address holds a space, a control or a non-ASCII character"});
    }

    list_service_url url;
    url.parsed.reset(curl_url());
    if (!url.parsed) {
        return refused(
            {list_failure::address_unreadable, "libcurl cannot read the address: out of memory"});
    }
    // Any scheme is parsed so that the refusal can name it.
    const CURLUcode code = curl_url_set(url.parsed.get(), CURLUPART_URL, std::string(text).c_str(),
                                        CURLU_DISALLOW_USER | CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        return refused(problem_of(code));
    }

    url.scheme = part_of(url.parsed.get(), CURLUPART_SCHEME).value_or("");
    if (url.scheme != "http" && url.scheme != "https") {
        return refused({list_failure::address_scheme,
                        "the scheme must be http or https, not \"" + url.scheme + "\""});
    }
    url.host = part_of(url.parsed.get(), CURLUPART_HOST).value_or("");
    if (url.host.empty()) {
        return refused(no_host);
    }
    if (part_of(url.parsed.get(), CURLUPART_ZONEID)) {
        return refused(bad_ipv6);
    }
    if (refusal problem = host_problem(url.host); !problem.empty()) {
        return refused(std::move(problem));
    }
    if (const auto port = part_of(url.parsed.get(), CURLUPART_PORT)) {
        // libcurl has checked that it is a number up to 65535.
        url.port = std::stoi(*port);
        if (url.port < 1) {
            return refused(bad_port);
        }
    }
    if (part_of(url.parsed.get(), CURLUPART_QUERY) ||
        part_of(url.parsed.get(), CURLUPART_FRAGMENT)) {
        return refused(
            {list_failure::address_query, "the address must not carry a query or a fragment"});
    }
    url.path = part_of(url.parsed.get(), CURLUPART_PATH).value_or("/");
    if (!valid_path(url.path)) {
        return refused(bad_path);
    }
    if (refusal problem = rewritten_problem(text, url); !problem.empty()) {
        return refused(std::move(problem));
    }
    return {std::move(url), {}};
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
