#include "dnslist/dns_list_document.h"

#include "core/server_address.h"
#include "core/tls_name.h"
#include "dnslist/dns_list_format.h"

#include <set>
#include <string>

namespace {

using nlohmann::json;

void warn(progress_log& log, list_event_kind kind) {
    log.report(event_level::warning, list_event{kind});
}

[[noreturn]] void wrong_type(const std::string& what, const json& value, const char* expected) {
    throw dns_list_document_error(list_failure::wrong_type,
                                  what + " is " + value.type_name() + ", not " + expected);
}

// A member of an object; absent and null are the same to the document.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A string member, or null when it is absent. A value of another type is a
// reading error.
const std::string* text_member(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value != nullptr && !value->is_string()) {
        wrong_type(std::string("\"") + key + "\"", *value, "a string");
    }
    return value != nullptr ? &value->get_ref<const std::string&>() : nullptr;
}

// An element of "data" or "info": null counts as an object with no keys.
const json& element_object(const json& element, const char* array) {
    static const json no_keys = json::object();
    if (element.is_null()) {
        return no_keys;
    }
    if (!element.is_object()) {
        wrong_type(std::string("an element of \"") + array + "\"", element, "an object");
    }
    return element;
}

// Adds one view's resolvers, in their order, to `list`. A resolver is
// checked in the order its fields are taken: "vip" first, and one without it
// is skipped before its other fields are looked at.
void read_resolvers(const json& info, const std::string& view, dns_list& list, progress_log& log) {
    std::set<std::string> addresses;
    for (const json& element : info) {
        const json& resolver = element_object(element, "info");
        const std::string* vip = text_member(resolver, "vip");
        if (vip == nullptr) {
            warn(log, list_event_kind::vip_missing);
            continue;
        }
        const std::string* uptime = text_member(resolver, "uptime");
        if (uptime == nullptr) {
            warn(log, list_event_kind::uptime_missing);
        }
        const std::string* tls_name = text_member(resolver, "tls_name");
        dns_entry entry{view, canonical_address(*vip), uptime != nullptr ? *uptime : "unknow"};
        // Optional: without it the resolver is offered over plain DNS only, and
        // so is one whose name no certificate check could use.
        if (tls_name != nullptr) {
            if (const auto fault = tls_name_fault_of(*tls_name); fault == tls_name_fault::none) {
                entry.tls_name = *tls_name;
            } else {
                log.report(event_level::warning,
                           list_event{list_event_kind::tls_name_refused,
                                      {entry.address, static_cast<int>(fault)}});
            }
        }
        if (addresses.insert(entry.address).second) {
            list.push_back(std::move(entry));
        }
    }
}

// Whether arrays and objects in `body` nest deeper than the limit, counted
// as JSON's lexer reads them: brackets inside strings do not count. Checked
// before the parse so that hostile nesting costs neither stack nor memory.
// (nlohmann's parse callback could refuse it too, but its parser then looks
// through the parent container after every object, which is quadratic.)
bool nests_too_deep(std::string_view body) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                ++i; // an escaped character never ends the string
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > dns_list_format::max_depth) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

nlohmann::json parse_dns_list_body(std::string_view body) {
    if (nests_too_deep(body)) {
        throw dns_list_document_error(list_failure::nests_too_deep,
                                      "the list body nests deeper than " +
                                          std::to_string(dns_list_format::max_depth) + " levels");
    }
    try {
        return json::parse(body.begin(), body.end());
    } catch (const json::exception& error) {
        throw dns_list_document_error(list_failure::json_malformed, error.what());
    }
}

result_code read_dns_list_document(const nlohmann::json& document, dns_list& out, progress_log& log,
                                   std::uint32_t& unnamed_views) {
    if (!document.is_object()) {
        wrong_type("the list document", document, "an object");
    }
    const std::string* status = text_member(document, "status");
    if (status == nullptr) {
        return result_code::dns_data_format_invalid;
    }
    if (*status != "success") {
        log.report(event_level::error, list_event{list_event_kind::document_refused, {*status}});
        return result_code::dns_data_request_refused;
    }
    const json* data = member(document, "data");
    if (data == nullptr) {
        return result_code::no_valid_dns_data;
    }
    if (!data->is_array()) {
        wrong_type("\"data\"", *data, "an array");
    }

    // Entries go into a list of our own first, so that a value of the wrong
    // type half-way through leaves the caller's list as it was.
    dns_list list;
    // Names of the views taken so far, an empty one included: a later view
    // of the same name is dropped whole.
    std::set<std::string> views;
    for (const json& element : *data) {
        const json& view = element_object(element, "data");
        const std::string* given_name = text_member(view, "view_name");
        std::string name;
        if (given_name != nullptr) {
            name = *given_name;
        } else {
            name = "unknow" + std::to_string(++unnamed_views);
            warn(log, list_event_kind::view_name_missing);
        }
        const json* info = member(view, "info");
        if (info == nullptr) {
            warn(log, list_event_kind::info_missing);
            continue;
        }
        if (!info->is_array()) {
            wrong_type("\"info\"", *info, "an array");
        }
        if (views.count(name) != 0) {
            // Its resolvers are still checked: a broken value is a broken
            // document wherever it stands.
            dns_list dropped;
            read_resolvers(*info, name, dropped, log);
            continue;
        }
        views.insert(name);
        read_resolvers(*info, name, list, log);
    }
    out = std::move(list);
    return result_code::success;
}
