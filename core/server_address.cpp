/*
 * Compares server addresses by their parsed bytes instead of their spelling. Both public functions
 * go through `literal_of` and fall back to the plain text when it finds no literal, so no input is
 * an error here.
 */
#include "core/server_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <optional>

namespace {

struct address_bytes {
    int family = AF_UNSPEC;
    unsigned char bytes[sizeof(in6_addr)] = {};
};

// inet_pton reads a C string: a NUL inside the text would cut it there and
// make "::1<NUL>junk" pass as "::1".
std::optional<address_bytes> literal_of(std::string_view text) {
    // INET6_ADDRSTRLEN counts the closing NUL, so the longest text let through has 45 characters.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN ||
        text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string terminated(text);
    address_bytes address;
    for (const int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, terminated.c_str(), address.bytes) == 1) {
            address.family = family;
            return address;
        }
    }
    return std::nullopt;
}

} // namespace

std::string canonical_address(std::string_view text) {
    const auto address = literal_of(text);
    if (!address || address->family != AF_INET6) {
        return std::string(text);
    }
    char shown[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET6, address->bytes, shown, sizeof shown) == nullptr) {
        return std::string(text);
    }
    return shown;
}

bool same_address(std::string_view a, std::string_view b) {
    const auto first = literal_of(a);
    const auto second = literal_of(b);
    if (!first || !second) {
        return a == b;
    }
    // Only the bytes the family uses count: 4 for IPv4, 16 for IPv6. An IPv4 address and its
    // IPv4-mapped IPv6 form differ in family and are not the same.
    const std::size_t length = first->family == AF_INET6 ? sizeof(in6_addr) : sizeof(in_addr);
    return first->family == second->family && std::memcmp(first->bytes, second->bytes, length) == 0;
}
