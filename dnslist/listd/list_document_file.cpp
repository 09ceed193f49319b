#include "dnslist/listd/list_document_file.h"

#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/listd/regular_file.h"
#include "words/event_words.h"

#include <exception>

namespace {

// Keeps the reader's lines so that a refusal or a warning can quote them.
class collecting_log final : public progress_log {
public:
    collecting_log() { speak_with(words::seed_words()); }
    std::string text;

protected:
    void write_line(std::string line, std::uint32_t) override { text += line + "\n"; }
};

std::string problem_of(result_code code, const std::string& lines) {
    switch (code) {
    case result_code::dns_data_format_invalid:
        return "\"status\" is missing or null";
    case result_code::dns_data_request_refused:
        return "\"status\" is not \"success\": " + lines;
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
            file.problem = problem_of(code, log.text);
            return file;
        }
        file.warnings = std::move(log.text);
    } catch (const std::exception& error) {
        file.problem = error.what();
    }
    return file;
}
