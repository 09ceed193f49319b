#include "fuzz/dns_list_document_check.h"

#include "core/server_address.h"
#include "core/tls_name.h"
#include "dnslist/dns_list_document.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Keeps what the reader reports as values: two readings of one body must
// report the same, and the fuzzer needs no words to compare them.
class event_log final : public progress_log {
public:
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    std::vector<progress_event> events;

protected:
    void write_line(std::string text, std::uint32_t colour) override {
        lines.emplace_back(std::move(text), colour);
    }
    void write_event(const progress_event& event) override { events.push_back(event); }
};

struct outcome {
    bool parsed = false;
    std::optional<result_code> result;
    std::string error;
    dns_list list;
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    std::vector<progress_event> events;
    bool operator==(const outcome&) const = default;
};

const dns_list given{{"given", "192.0.2.1", "kept"}};

outcome read(std::string_view body) {
    outcome o{false, std::nullopt, {}, given, {}, {}};
    event_log log;
    std::uint32_t unnamed_views = 0;
    try {
        const nlohmann::json document = parse_dns_list_body(body);
        o.parsed = true;
        if (!document.is_null()) {
            o.result = read_dns_list_document(document, o.list, log, unnamed_views);
        }
    } catch (const dns_list_document_error& error) {
        o.error = error.what();
    }
    o.lines = std::move(log.lines);
    o.events = std::move(log.events);
    return o;
}

std::string broken_promise(const dns_list& list) {
    std::set<std::string> views_done;
    std::set<std::string> addresses;
    const std::string* view = nullptr;
    for (const auto& entry : list) {
        if (view == nullptr || *view != entry.view) {
            if (view != nullptr) {
                views_done.insert(*view);
            }
            if (views_done.count(entry.view) != 0) {
                return "a view's entries are apart, or a view came twice";
            }
            view = &entry.view;
            addresses.clear();
        }
        if (canonical_address(entry.address) != entry.address) {
            return "an address is not in its one spelling";
        }
        if (!addresses.insert(entry.address).second) {
            return "an address came twice in a view";
        }
        if (!entry.tls_name.empty() && tls_name_fault_of(entry.tls_name) != tls_name_fault::none) {
            return "a TLS name the rule refuses was kept";
        }
    }
    return {};
}

} // namespace

std::string check_dns_list_document_input(std::string_view body) {
    const outcome first = read(body);
    if (first.result != result_code::success && first.list != given) {
        return "a failed reading changed the caller's list";
    }
    if (first.parsed && !nlohmann::json::accept(body)) {
        return "a body the JSON library rejects was read";
    }
    if (!(read(body) == first)) {
        return "two readings of one body differ";
    }
    if (first.result == result_code::success) {
        return broken_promise(first.list);
    }
    return "";
}
