/*
 * Reads one body twice, streamed and from a value parsed beforehand, and compares what a caller
 * can see of each reading. Each reading is captured as an outcome, so a thrown error can be
 * compared just like a returned code.
 */
#include "fuzz/dns_list_document_check.h"

#include "dnslist/dns_list_document.h"

#include <optional>
#include <vector>

namespace {

class line_log final : public progress_log {
public:
    std::vector<std::pair<std::string, std::uint32_t>> lines;

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        lines.emplace_back(std::move(text), colour);
    }
};

struct outcome {
    // Stays empty when the reader throws, which keeps an exception apart from every returned code.
    std::optional<result_code> result;
    std::string error;
    dns_list list;
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    bool operator==(const outcome&) const = default;
};

// Both readings start from this non-empty list, so a failed one that clears or adds to it is
// noticed.
const dns_list given{{"given", {{"192.0.2.1", "kept"}}}};

template <typename Read> outcome read_with(Read read) {
    outcome o{std::nullopt, {}, given, {}};
    line_log log;
    try {
        o.result = read(o.list, log);
    } catch (const dns_list_document_error& error) {
        o.error = error.what();
    }
    o.lines = std::move(log.lines);
    return o;
}

} // namespace

std::string check_dns_list_document_input(std::string_view body) {
    // The counter would differ between the two readings; give both the same.
    const std::uint32_t counter = unnamed_view_counter.load();
    const outcome streamed = read_with([&](dns_list& out, progress_log& log) {
        return dns_list_document::parse(body).read_into(out, log);
    });
    // An empty result also differs from success, so a reading that threw is held to the same rule.
    if (streamed.result != result_code::success && streamed.list != given) {
        return "a failed reading changed the caller's list";
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        // Any returned code counts as read here, even a failure: for malformed JSON the streaming
        // reader has to throw.
        return streamed.result ? "a body the JSON library rejects was read" : "";
    }
    unnamed_view_counter = counter;
    const outcome parsed = read_with(
        [&](dns_list& out, progress_log& log) { return read_dns_list_document(value, out, log); });
    if (!(streamed == parsed)) {
        return "a body and its parsed value were read differently";
    }
    return "";
}
