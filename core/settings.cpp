#include "core/settings.h"

#include <charconv>
#include <cstdlib>

namespace {

std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

constexpr std::size_t longest_name = 253;
constexpr std::size_t longest_label = 63;

const char* test_domain_value() {
    const char* value = std::getenv("VANTORO_TEST_DOMAIN");
    return (value != nullptr && *value != '\0') ? value : nullptr;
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
std::string default_dns() {
    return from_environment("VANTORO_DEFAULT_DNS", "223.5.5.5");
}
std::string default_backup_dns() {
    return from_environment("VANTORO_DEFAULT_BACKUP_DNS", "119.29.29.29");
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
    const char* value = test_domain_value();
    if (value == nullptr || !domain_name_problem(value).empty()) {
        return built_in_test_domain;
    }
    return value;
}

std::string test_domain_problem() {
    const char* value = test_domain_value();
    if (value == nullptr) {
        return {};
    }
    const auto reason = domain_name_problem(value);
    if (reason.empty()) {
        return {};
    }
    return "VANTORO_TEST_DOMAIN '" + std::string(value) + "' is not a usable DNS name: " + reason;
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
        return min_probe_parallel;
    }
    unsigned count = min_probe_parallel;
    if (!parse_probe_parallel(value, count)) {
        problem = "VANTORO_PROBE_PARALLEL '" + std::string(value) +
                  "' is not a whole number from 1 to 64; probing one resolver at a time";
        return min_probe_parallel;
    }
    return count;
}

} // namespace settings
