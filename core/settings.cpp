#include "core/settings.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <netinet/in.h>
#include <utility>

namespace {

std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

constexpr std::size_t longest_name = 253;
constexpr std::size_t longest_label = 63;

const char* set_value(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::string checked_name(const char* variable, const char* built_in) {
    const char* value = set_value(variable);
    if (value == nullptr || !settings::domain_name_problem(value).empty()) {
        return built_in;
    }
    return value;
}

std::string checked_name_problem(const char* variable) {
    const char* value = set_value(variable);
    if (value == nullptr) {
        return {};
    }
    const auto reason = settings::domain_name_problem(value);
    if (reason.empty()) {
        return {};
    }
    return std::string(variable) + " '" + value + "' is not a usable DNS name: " + reason;
}

} // namespace

namespace settings {

std::string list_service_host() {
    return from_environment("VANTORO_LIST_HOST", "127.0.0.1:8053");
}
std::string list_service_url() {
    const std::string url = from_environment("VANTORO_LIST_URL", "");
    return url.empty() ? "http://" + list_service_host() + "/Api/getLdns" : url;
}
std::string list_service_ca_file() {
    return from_environment("VANTORO_LIST_CA", "");
}
std::string dot_ca_file() {
    return from_environment("VANTORO_DOT_CA", "");
}
std::string default_dns() {
    return from_environment("VANTORO_DEFAULT_DNS", "223.5.5.5");
}
std::string default_backup_dns() {
    return from_environment("VANTORO_DEFAULT_BACKUP_DNS", "119.29.29.29");
}

std::string unicast_ipv4_problem(std::string_view text) {
    if (text.empty()) {
        return "地址为空";
    }
    if (text.find_first_not_of("0123456789.") != std::string_view::npos) {
        return "不是IPv4地址";
    }
    unsigned parts[4] = {};
    std::size_t part = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            ++part;
            if (digits == 0 || (part == 4 && i != text.size())) {
                return "不是IPv4地址";
            }
            digits = 0;
            continue;
        }
        const char c = text[i];
        // "010" would be octal to some readers and decimal to others.
        if (digits == 1 && parts[part] == 0) {
            return "含有前导零";
        }
        parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
        if (++digits > 3 || parts[part] > 255) {
            return "数值超过255";
        }
    }
    if (part != 4) {
        return "不是IPv4地址";
    }
    if (parts[0] == 0) {
        return "本网络地址(0.0.0.0/8)，不是服务器";
    }
    if (parts[0] >= 224) {
        return "组播、保留或广播地址，不是服务器";
    }
    return {};
}

std::string unicast_ipv6_problem(std::string_view text) {
    if (text.empty()) {
        return "地址为空";
    }
    in6_addr address{};
    if (text.size() > INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos ||
        ::inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) {
        return "不是IPv6地址";
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&address)) {
        return "未指定地址(::)，不是服务器";
    }
    if (IN6_IS_ADDR_MULTICAST(&address)) {
        return "组播地址，不是服务器";
    }
    // A link-local server needs its interface, which a list cannot name.
    if (IN6_IS_ADDR_LINKLOCAL(&address)) {
        return "链路本地地址，不能写入网卡";
    }
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        return "IPv4映射地址，应写作IPv4地址";
    }
    return {};
}

std::string default_dns_problem() {
    std::string problems;
    const std::pair<const char*, std::string> pair[] = {
        {"VANTORO_DEFAULT_DNS", default_dns()},
        {"VANTORO_DEFAULT_BACKUP_DNS", default_backup_dns()},
    };
    for (const auto& [name, value] : pair) {
        if (const auto problem = unicast_ipv4_problem(value); !problem.empty()) {
            problems +=
                (problems.empty() ? "" : "; ") + std::string(name) + "=" + value + ": " + problem;
        }
    }
    return problems;
}

std::string domain_name_problem(std::string_view name) {
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.front() == '-') {
        return "the name starts with '-'";
    }
    if (name.size() > longest_name) {
        return "the name is longer than 253 bytes";
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto dot = name.find('.', start);
        const auto end = dot == std::string_view::npos ? name.size() : dot;
        const auto length = end - start;
        if (length == 0) {
            return "the name has an empty label";
        }
        if (length > longest_label) {
            return "a label is longer than 63 bytes";
        }
        start = end + 1;
    }
    return {};
}

std::string test_domain() {
    return checked_name("VANTORO_TEST_DOMAIN", built_in_test_domain);
}

std::string test_domain_problem() {
    return checked_name_problem("VANTORO_TEST_DOMAIN");
}

std::string uncached_zone() {
    return checked_name("VANTORO_UNCACHED_ZONE", built_in_uncached_zone);
}

std::string uncached_zone_problem() {
    return checked_name_problem("VANTORO_UNCACHED_ZONE");
}

bool parse_probe_parallel(std::string_view text, unsigned& count) {
    if (text.empty()) {
        return false;
    }
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < min_probe_parallel ||
        value > max_probe_parallel) {
        return false;
    }
    count = value;
    return true;
}

unsigned probe_parallel(std::string& problem) {
    problem.clear();
    const char* value = std::getenv("VANTORO_PROBE_PARALLEL");
    if (value == nullptr || *value == '\0') {
        return default_probe_parallel;
    }
    unsigned count = default_probe_parallel;
    if (!parse_probe_parallel(value, count)) {
        problem = "VANTORO_PROBE_PARALLEL '" + std::string(value) +
                  "' is not a whole number from 1 to 64; probing " +
                  std::to_string(default_probe_parallel) + " resolvers at once";
        return default_probe_parallel;
    }
    return count;
}

} // namespace settings
