#include "dnslist/listd/listen_address.h"

std::optional<listen_address> parse_listen_address(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
        text.size() - colon - 1 > 5) {
        return std::nullopt;
    }
    listen_address address;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        address.port = address.port * 10 + (text[i] - '0');
    }
    if (address.port > 65535) {
        return std::nullopt;
    }
    address.host = text.substr(0, colon);
    if (address.host.front() == '[') {
        if (address.host.size() < 3 || address.host.back() != ']') {
            return std::nullopt;
        }
        address.host = address.host.substr(1, address.host.size() - 2);
    } else if (address.host.find(':') != std::string::npos) {
        // An IPv6 address needs its brackets, or the port would be ambiguous.
        return std::nullopt;
    }
    return address;
}
