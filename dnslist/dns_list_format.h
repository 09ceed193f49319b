#pragma once

#include <cstddef>
#include <string_view>

// What a list service and its client agree on, in one place: where the
// document lives and how large and deep it may be. Both sides refuse more.
namespace dns_list_format {

// The one path the service answers and the client asks for.
inline constexpr std::string_view path = "/Api/getLdns";
// A longer body is unreadable (dns_list_data_abnormal); the service refuses to
// serve one.
inline constexpr std::size_t max_body_bytes = 1024 * 1024;
// Deepest nesting of arrays and objects a body may have. A real document
// needs five levels.
inline constexpr std::size_t max_depth = 64;

} // namespace dns_list_format
