#include "dnslist/listd/list_document_file.h"

#include "core/tls_name.h"
#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/listd/regular_file.h"

#include <exception>
#include <variant>

namespace {

// A text from the file, quoted as JSON writes it, so that a control byte in
// it reaches the terminal escaped.
std::string quoted(const event_value& value) {
    return nlohmann::json(value.text())
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The service speaks English to whoever runs it, about the file's own JSON
// fields: it words the reader's events itself, from their values, rather
// than through the front ends' catalogue, which it would have to find and
// load first. Only the reader's kinds arise here.
std::string english_line(const list_event& event) {
    switch (event.kind) {
    case list_event_kind::view_name_missing:
        return "a view has no \"view_name\"; the client names it unknow1, unknow2, ...";
    case list_event_kind::info_missing:
        return "a view has no \"info\"; the client leaves the view out";
    case list_event_kind::vip_missing:
        return "a resolver has no \"vip\"; the client leaves it out";
    case list_event_kind::uptime_missing:
        return "a resolver has no \"uptime\"";
    case list_event_kind::tls_name_refused:
        return "the \"tls_name\" of resolver " + quoted(event.value(0)) + " is refused (" +
               tls_name_fault_detail(static_cast<tls_name_fault>(event.value(1).whole())) +
               "); the client offers it over plain DNS only";
    case list_event_kind::document_refused:
        return "\"status\" is " + quoted(event.value(0)) + ", not \"success\"";
    case list_event_kind::requesting:
    case list_event_kind::stopped:
    case list_event_kind::address_invalid:
    case list_event_kind::ca_file_invalid:
    case list_event_kind::not_started:
    case list_event_kind::certificate_refused:
    case list_event_kind::status_refused:
    case list_event_kind::network_failed:
    case list_event_kind::unreadable:
    case list_event_kind::parsing:
        break;
    }
    return "the reader reported a step of the list request";
}

// Keeps the reader's lines, in English, so that a refusal or a warning can
// quote them.
class collecting_log final : public progress_log {
public:
    std::string text;
    // The line of the document's refusal, once it gave one.
    std::string refusal;

protected:
    void write_line(std::string line, std::uint32_t) override { text += line + "\n"; }
    void write_event(const progress_event& event) override {
        const auto* list = std::get_if<list_event>(&event.what);
        const std::string line = list != nullptr ? english_line(*list) : "an unexpected event";
        if (list != nullptr && list->kind == list_event_kind::document_refused) {
            refusal = line;
            return;
        }
        write_line(line, colour_of(event.level));
    }
};

std::string problem_of(result_code code, const collecting_log& log) {
    switch (code) {
    case result_code::dns_data_format_invalid:
        return "\"status\" is missing or null";
    case result_code::dns_data_request_refused:
        return log.refusal;
    case result_code::no_valid_dns_data:
        return "\"data\" is missing or null";
    default:
        // The service speaks English: the number, not the window's words.
        return "the reader returned result code " + std::to_string(to_int(code));
    }
}

} // namespace

list_document_file load_list_document_file(const std::string& path) {
    list_document_file file;
    regular_file read = read_regular_file(path, dns_list_format::max_body_bytes);
    if (read.outcome != regular_file::state::read) {
        file.problem =
            read.problem("it is longer than the " +
                         std::to_string(dns_list_format::max_body_bytes) + " bytes a client reads");
        return file;
    }
    file.body = std::move(read.bytes);
    try {
        const nlohmann::json document = parse_dns_list_body(file.body);
        if (document.is_null()) {
            file.problem = "the document is null";
            return file;
        }
        dns_list list;
        collecting_log log;
        std::uint32_t unnamed_views = 0;
        const result_code code = read_dns_list_document(document, list, log, unnamed_views);
        if (code != result_code::success) {
            file.problem = problem_of(code, log);
            return file;
        }
        file.warnings = std::move(log.text);
    } catch (const std::exception& error) {
        file.problem = error.what();
    }
    return file;
}
