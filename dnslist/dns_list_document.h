#pragma once

#include "core/events/list_events.h"
#include "core/progress_log.h"
#include "core/result_code.h"
#include "dnslist/dns_list.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

// A list body or document that cannot be read: malformed JSON, nesting deeper
// than the reader accepts, or a value of the wrong JSON type. The reason says
// which (json_malformed, nests_too_deep or wrong_type); the text names the
// problem in English (the JSON library's own words for malformed JSON).
class dns_list_document_error : public std::runtime_error {
public:
    dns_list_document_error(list_failure why, const std::string& text)
        : std::runtime_error(text), reason(why) {}
    list_failure reason;
};

// Parses a body as UTF-8 JSON (a leading byte order mark is allowed). Throws
// dns_list_document_error for malformed JSON, and for nesting deeper than
// dns_list_format::max_depth before anything is built. A key repeated
// in an object keeps its last value.
nlohmann::json parse_dns_list_body(std::string_view body);

// Reads a parsed document that is not null into `out`, replacing what it
// held. Returns success (even for an empty list), dns_data_format_invalid
// when "status" is missing, dns_data_request_refused when "status" is not
// "success" (one error line), or no_valid_dns_data when "data" is missing.
// Warns once per missing optional field and skips views and resolvers that
// lack a required one, and warns for a TLS name that tls_name_fault_of
// refuses (the resolver stays, over plain DNS only). A view without a name
// is called "unknow" followed by the next number of `unnamed_views`, which
// the caller keeps between documents so that the numbering goes on.
//
// Throws dns_list_document_error when a value has the wrong JSON type, after
// the warnings of the views before it. `out` is changed only on success.
result_code read_dns_list_document(const nlohmann::json& document, dns_list& out, progress_log& log,
                                   std::uint32_t& unnamed_views);
