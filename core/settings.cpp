/*
 * Reads the program's settings through a lookup the caller supplies, and judges whether texts can
 * serve as server addresses, DNS names or a probe count. `read` takes most values as given; names
 * and the probe count are checked, and a bad one gives way to its built-in and is added to
 * `refused`. The public pair is not checked by `read`: `default_dns_faults` does that when called.
 * No state is kept between calls.
 */
#include "core/settings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>
#include <utility>

namespace {

// 253 bytes of dotted text fill the 255 a name may take on the wire, which adds a length byte
// before the first label and a zero byte at the end.
constexpr std::size_t longest_name = 253;
constexpr std::size_t longest_label = 63;

// The value of a variable that is set and not empty, else null.
const char* set_value(const settings::environment& lookup, const char* name) {
    const char* value = lookup(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

// `fallback` must not be null, since a string is built from it. The result is a copy and does not
// depend on how long the lookup's pointer lives.
std::string value_or(const settings::environment& lookup, const char* name, const char* fallback) {
    const char* value = set_value(lookup, name);
    return value != nullptr ? value : fallback;
}

// A DNS name setting: the value when usable, else the built-in, with the
// refusal noted.
std::string checked_name(const settings::environment& lookup, const char* variable,
                         const char* built_in, std::vector<settings::refused_setting>& refused) {
    const char* value = set_value(lookup, variable);
    if (value == nullptr) {
        return built_in;
    }
    const auto reason = settings::domain_name_problem(value);
    if (reason.empty()) {
        return value;
    }
    refused.push_back(
        {variable, value,
         std::string(variable) + " '" + value + "' is not a usable DNS name: " + reason});
    return built_in;
}

// Only the space separates, and runs of it count as one: " com  net" gives "com" and "net". A tab
// stays part of a name.
std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        // After the last name `find` returns npos, the largest size_t, so the minimum is the end
        // of the text.
        const auto end = std::min(text.find(' ', start), text.size());
        names.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return names;
}

// A list of DNS names separated by spaces: all usable, or the built-in list
// with the refusal noted.
std::vector<std::string> checked_names(const settings::environment& lookup, const char* variable,
                                       const char* built_in,
                                       std::vector<settings::refused_setting>& refused) {
    const char* value = set_value(lookup, variable);
    if (value == nullptr) {
        return split_names(built_in);
    }
    auto names = split_names(value);
    // Stops at the first bad name, so one value adds at most one entry to `refused`.
    for (const auto& name : names) {
        if (const auto reason = settings::domain_name_problem(name); !reason.empty()) {
            refused.push_back({variable, value,
                               std::string(variable) + " '" + value + "' holds '" + name +
                                   "', not a usable DNS name: " + reason});
            return split_names(built_in);
        }
    }
    // A value of spaces alone holds no name: it takes the built-in list like an unset one, with no
    // refusal noted.
    if (names.empty()) {
        return split_names(built_in);
    }
    return names;
}

unsigned checked_parallel(const settings::environment& lookup,
                          std::vector<settings::refused_setting>& refused) {
    const char* variable = "VANTORO_PROBE_PARALLEL";
    const char* value = set_value(lookup, variable);
    unsigned count = settings::default_probe_parallel;
    if (value != nullptr && !settings::parse_probe_parallel(value, count)) {
        refused.push_back({variable, value,
                           std::string(variable) + " '" + value +
                               "' is not a whole number from 1 to 64; probing " +
                               std::to_string(settings::default_probe_parallel) +
                               " resolvers at once"});
        count = settings::default_probe_parallel;
    }
    return count;
}

} // namespace

namespace settings {

values read(const environment& lookup) {
    values read;
    read.list_service_host = value_or(lookup, "VANTORO_LIST_HOST", built_in_list_service_host);
    const std::string url = value_or(lookup, "VANTORO_LIST_URL", "");
    read.list_service_url = url.empty() ? "http://" + read.list_service_host + "/Api/getLdns" : url;
    read.list_service_ca_file = value_or(lookup, "VANTORO_LIST_CA", "");
    // Only the lower-case spelling is read, as libcurl does for this one variable.
    read.proxies.http = value_or(lookup, "http_proxy", "");
    // The inner call's temporary string lives until the end of the whole statement, so its
    // `c_str()` is still valid when the outer call copies it.
    read.proxies.https =
        value_or(lookup, "https_proxy", value_or(lookup, "HTTPS_PROXY", "").c_str());
    read.proxies.all = value_or(lookup, "all_proxy", value_or(lookup, "ALL_PROXY", "").c_str());
    read.dot_ca_file = value_or(lookup, "VANTORO_DOT_CA", "");
    read.default_dns = value_or(lookup, "VANTORO_DEFAULT_DNS", built_in_default_dns);
    read.default_backup_dns =
        value_or(lookup, "VANTORO_DEFAULT_BACKUP_DNS", built_in_default_backup_dns);
    // From here to `nowhere_tlds` the order of the calls is the order of the entries in `refused`.
    read.probe_parallel = checked_parallel(lookup, read.refused);
    read.test_domain =
        checked_name(lookup, "VANTORO_TEST_DOMAIN", built_in_test_domain, read.refused);
    read.uncached_zone =
        checked_name(lookup, "VANTORO_UNCACHED_ZONE", built_in_uncached_zone, read.refused);
    read.dnssec_signed =
        checked_name(lookup, "VANTORO_DNSSEC_SIGNED", built_in_dnssec_signed, read.refused);
    read.dnssec_broken =
        checked_name(lookup, "VANTORO_DNSSEC_BROKEN", built_in_dnssec_broken, read.refused);
    read.nowhere_tlds =
        checked_names(lookup, "VANTORO_NOWHERE_TLDS", built_in_nowhere_tlds, read.refused);
    read.resolv_conf_path = value_or(lookup, "VANTORO_RESOLV_CONF", "/etc/resolv.conf");
    read.home = value_or(lookup, "HOME", "");
    read.config_home = value_or(lookup, "XDG_CONFIG_HOME", "");
    read.documents_dir = value_or(lookup, "XDG_DOCUMENTS_DIR", "");
    return read;
}

// Walks the text once, building each part digit by digit, and returns the first fault met. Range
// checks on the first part come last, when all four parts are known to be well formed.
address_fault unicast_ipv4_fault(std::string_view text) {
    if (text.empty()) {
        return address_fault::empty;
    }
    // Leaves only digits and dots, so `c - '0'` below is 0 to 9.
    if (text.find_first_not_of("0123456789.") != std::string_view::npos) {
        return address_fault::not_ipv4;
    }
    unsigned parts[4] = {};
    std::size_t part = 0;
    std::size_t digits = 0;
    // Runs one step past the last character, so that the end of the text closes the fourth part as
    // a dot closes the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            ++part;
            // No digits means an empty part, as in "1..2.3" or "1.2.3.". A dot after the fourth
            // part is refused here, before a fifth could index past `parts`.
            if (digits == 0 || (part == 4 && i != text.size())) {
                return address_fault::not_ipv4;
            }
            digits = 0;
            continue;
        }
        const char c = text[i];
        // "010" would be octal to some readers and decimal to others.
        if (digits == 1 && parts[part] == 0) {
            return address_fault::leading_zero;
        }
        // A part is at most 255 before this step, so the product cannot overflow. "256" grows 2,
        // 25, 256 and is refused at its last digit.
        parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
        if (++digits > 3 || parts[part] > 255) {
            return address_fault::above_255;
        }
    }
    // Too few parts, as in "1.2.3", which ends with `part` at 3.
    if (part != 4) {
        return address_fault::not_ipv4;
    }
    if (parts[0] == 0) {
        return address_fault::this_network;
    }
    if (parts[0] >= 224) {
        return address_fault::not_unicast_ipv4;
    }
    return address_fault::none;
}

address_fault unicast_ipv6_fault(std::string_view text) {
    if (text.empty()) {
        return address_fault::empty;
    }
    in6_addr address{};
    // inet_pton needs a terminated string, hence the copy, and would stop at a NUL inside the
    // text, hence the search. It takes no scope, so "fe80::1%eth0" is `not_ipv6`, not
    // `link_local`.
    if (text.size() > INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos ||
        ::inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) {
        return address_fault::not_ipv6;
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&address)) {
        return address_fault::unspecified;
    }
    if (IN6_IS_ADDR_MULTICAST(&address)) {
        return address_fault::ipv6_multicast;
    }
    // A link-local server needs its interface, which a list cannot name.
    if (IN6_IS_ADDR_LINKLOCAL(&address)) {
        return address_fault::link_local;
    }
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        return address_fault::ipv4_mapped;
    }
    return address_fault::none;
}

std::vector<default_dns_fault> default_dns_faults(const std::string& default_dns,
                                                  const std::string& default_backup_dns) {
    std::vector<default_dns_fault> faults;
    // The pairs refer to the parameters without copying them; each fault pushed below holds its
    // own copies.
    const std::pair<const char*, const std::string&> pair[] = {
        {"VANTORO_DEFAULT_DNS", default_dns},
        {"VANTORO_DEFAULT_BACKUP_DNS", default_backup_dns},
    };
    for (const auto& [name, value] : pair) {
        // An IPv6 literal is a fault here too, and the loop goes on after the first fault so that
        // both values are reported.
        if (const auto fault = unicast_ipv4_fault(value); fault != address_fault::none) {
            faults.push_back({name, value, fault});
        }
    }
    return faults;
}

// Checks lengths and the first byte only, not which characters the labels hold. The first fault in
// the order of the checks is the one returned.
name_fault domain_name_fault(std::string_view name) {
    if (name.empty()) {
        return name_fault::empty;
    }
    if (name.front() == '-') {
        return name_fault::leading_hyphen;
    }
    if (name.size() > longest_name) {
        return name_fault::too_long;
    }
    std::size_t start = 0;
    // `<=` lets a trailing dot be seen: in "com." `start` becomes 4, the size, and the next label
    // has length 0. In "com" it becomes 4, past the size of 3, and the loop ends.
    while (start <= name.size()) {
        const auto dot = name.find('.', start);
        const auto end = dot == std::string_view::npos ? name.size() : dot;
        const auto length = end - start;
        if (length == 0) {
            return name_fault::empty_label;
        }
        if (length > longest_label) {
            return name_fault::label_too_long;
        }
        start = end + 1;
    }
    return name_fault::none;
}

std::string domain_name_problem(std::string_view name) {
    switch (domain_name_fault(name)) {
    case name_fault::none:
        return {};
    case name_fault::empty:
        return "the name is empty";
    case name_fault::leading_hyphen:
        return "the name starts with '-'";
    case name_fault::too_long:
        return "the name is longer than 253 bytes";
    case name_fault::empty_label:
        return "the name has an empty label";
    case name_fault::label_too_long:
        return "a label is longer than 63 bytes";
    }
    // Reached only by a value outside the cases above.
    return "the name cannot be asked for";
}

bool parse_probe_parallel(std::string_view text, unsigned& count) {
    if (text.empty()) {
        return false;
    }
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no spaces and takes no '+'. `stop` short of the end refuses "48x", and a
    // number too big for unsigned sets `error`. `count` is written only on success, so a caller's
    // default survives a refusal.
    if (error != std::errc{} || stop != end || value < min_probe_parallel ||
        value > max_probe_parallel) {
        return false;
    }
    count = value;
    return true;
}

} // namespace settings
