#include "core/settings.h"

#include <cstdlib>

namespace {

std::string from_environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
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
std::string test_domain() {
    return from_environment("VANTORO_TEST_DOMAIN", "www.baidu.com");
}

} // namespace settings
