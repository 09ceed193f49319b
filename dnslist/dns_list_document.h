#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "dnslist/dns_list.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

// Numbers the views that arrive without a usable "view_name" (unknow1,
// unknow2, ...). It lives as long as the process and is never reset, so the
// numbering goes on across requests.
extern std::atomic<std::uint32_t> unnamed_view_counter;

// A list body or document that cannot be read: a JSON value of the wrong type,
// or nesting deeper than the reader accepts. The text names the problem.
class dns_list_document_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects a list body may have. A real document
// needs five levels; the bound keeps hostile input from costing stack depth in
// the JSON library's recursive copy, dump and destruction.
inline constexpr std::size_t max_list_body_depth = 64;

// Parses a list body as UTF-8 JSON (a leading byte order mark is allowed).
// Throws nlohmann::json::parse_error for malformed JSON and
// dns_list_document_error for nesting deeper than max_list_body_depth.
nlohmann::json parse_dns_list_body(std::string_view body);

// Reads a list document into `out`, which it only adds to: a view name or a
// resolver address already present keeps its first entry. Returns success (even
// for an empty list), dns_data_format_invalid when "status" is missing,
// dns_data_request_refused when "status" is not "success" (one error line), or
// no_valid_dns_data when "data" is missing. Warns once per missing optional
// field and skips views and resolvers that lack a required one.
//
// Throws dns_list_document_error when a value has the wrong JSON type. `out` is
// changed only when the result is success.
result_code read_dns_list_document(const nlohmann::json& document, dns_list& out,
                                   progress_log& log);
