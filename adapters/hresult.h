#pragma once

#include <cstdint>

// The status of one call into the adapter configuration service: negative is
// a failure, zero or above a success. The values follow the platform's
// HRESULT numbering so that log lines read the same on every backend.
using hresult = std::int32_t;

constexpr bool failed(hresult value) {
    return value < 0;
}

namespace hr {
constexpr hresult make(std::uint32_t bits) {
    return static_cast<hresult>(bits);
}

inline constexpr hresult ok = 0;
inline constexpr hresult s_false = 1;
inline constexpr hresult e_fail = make(0x80004005);
inline constexpr hresult e_outofmemory = make(0x8007000E);
inline constexpr hresult e_invalidarg = make(0x80070057);
inline constexpr hresult e_accessdenied = make(0x80070005);
// The platform's "operation timed out" (ERROR_TIMEOUT as an HRESULT).
inline constexpr hresult timeout = make(0x800705B4);
inline constexpr hresult rpc_e_too_late = make(0x80010119);
inline constexpr hresult wbem_e_failed = make(0x80041001);
inline constexpr hresult wbem_e_not_found = make(0x80041002);
inline constexpr hresult wbem_e_invalid_parameter = make(0x80041008);
inline constexpr hresult wbem_e_invalid_class = make(0x80041010);
inline constexpr hresult wbem_e_transport_failure = make(0x80041015);
inline constexpr hresult wbem_e_invalid_operation = make(0x80041016);
inline constexpr hresult wbem_e_invalid_query = make(0x80041017);
inline constexpr hresult wbem_e_invalid_query_type = make(0x80041018);
inline constexpr hresult wbem_e_invalid_namespace = make(0x8004100E);
inline constexpr hresult wbem_e_invalid_method = make(0x8004102E);
inline constexpr hresult wbem_e_invalid_object_path = make(0x8004103A);
} // namespace hr

// For "0x%8x" in log lines.
constexpr unsigned hresult_bits(hresult value) {
    return static_cast<unsigned>(value);
}
