#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "dnslist/dns_list.h"
#include "dnslist/dns_list_format.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

// Numbers the views that arrive without a usable "view_name" (unknow1,
// unknow2, ...). It lives as long as the process and is never reset, so the
// numbering goes on across requests.
extern std::atomic<std::uint32_t> unnamed_view_counter;

// A list body or document that cannot be read: malformed JSON, nesting deeper
// than the reader accepts, or a value of the wrong JSON type. The text names
// the problem.
class dns_list_document_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A list document taken in, not yet applied to a list. The body is read in
// one streaming pass straight into resolver maps, without building a JSON
// tree: a 1 MiB body costs a fraction of what the tree would.
//
// Duplicate keys in an object: the last value counts, as in a parsed tree.
class dns_list_document {
public:
    // Reads a body as UTF-8 JSON (a leading byte order mark is allowed).
    // Throws dns_list_document_error for malformed JSON or nesting deeper than
    // dns_list_format::max_depth.
    static dns_list_document parse(std::string_view body);
    // Takes a value that is already parsed. Throws dns_list_document_error for
    // nesting deeper than dns_list_format::max_depth.
    static dns_list_document from_json(const nlohmann::json& value);

    dns_list_document(dns_list_document&&) noexcept;
    dns_list_document& operator=(dns_list_document&&) noexcept;
    ~dns_list_document();

    // True when the whole document is the JSON literal null.
    bool is_null() const;

    // Adds the document's views to `out`: a view name or a resolver address
    // already present keeps its first entry. Returns success (even for an
    // empty list), dns_data_format_invalid when "status" is missing,
    // dns_data_request_refused when "status" is not "success" (one error
    // line), or no_valid_dns_data when "data" is missing. Warns once per
    // missing optional field and skips views and resolvers that lack a
    // required one; views without a name take the next unnamed_view_counter.
    //
    // Throws dns_list_document_error when a value has the wrong JSON type,
    // after the warnings of the views before it. `out` is changed only when
    // the result is success. Moves the views out: read a document once.
    result_code read_into(dns_list& out, progress_log& log);

    struct state;

private:
    explicit dns_list_document(std::unique_ptr<state> read);
    std::unique_ptr<state> read;
};

// Reads a parsed list document into `out`; see dns_list_document::read_into.
result_code read_dns_list_document(const nlohmann::json& document, dns_list& out,
                                   progress_log& log);
