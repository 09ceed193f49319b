#include "dnslist/dns_list_document.h"

#include <string>

std::atomic<std::uint32_t> unnamed_view_counter{0};

namespace {

using nlohmann::json;

// The value under `key`, or nullptr when the key is absent or its value is
// null: the document treats both alike. A null element stands for an object
// with no keys.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

[[noreturn]] void wrong_type(const std::string& what, const json& value, const char* expected) {
    throw dns_list_document_error(what + " is " + value.type_name() + ", not " + expected);
}

const std::string& as_text(const json& value, const char* key) {
    if (!value.is_string()) {
        wrong_type(std::string("\"") + key + "\"", value, "a string");
    }
    return value.get_ref<const std::string&>();
}

const json& as_array(const json& value, const char* key) {
    if (!value.is_array()) {
        wrong_type(std::string("\"") + key + "\"", value, "an array");
    }
    return value;
}

void require_object(const json& element, const char* what) {
    if (!element.is_object() && !element.is_null()) {
        wrong_type(what, element, "an object");
    }
}

dns_view read_view_resolvers(const json& info, progress_log& log) {
    dns_view view;
    for (const json& resolver : as_array(info, "info")) {
        require_object(resolver, "an element of \"info\"");
        const json* vip = member(resolver, "vip");
        if (vip == nullptr) {
            log.log_warning("DNS列表数据 [vip]为空");
            continue;
        }
        const std::string& address = as_text(*vip, "vip");
        const json* uptime = member(resolver, "uptime");
        std::string uptime_text = "unknow";
        if (uptime != nullptr) {
            uptime_text = as_text(*uptime, "uptime");
        } else {
            log.log_warning("DNS列表数据 [uptime]为空");
        }
        view.try_emplace(address, std::move(uptime_text));
    }
    return view;
}

} // namespace

nlohmann::json parse_dns_list_body(std::string_view body) {
    // nlohmann's parser itself is iterative, but the values it builds are
    // copied, printed and destroyed recursively; refuse deep nesting up front.
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : body) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_list_body_depth) {
                throw dns_list_document_error("the list body nests deeper than " +
                                              std::to_string(max_list_body_depth) + " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return json::parse(body);
}

result_code read_dns_list_document(const nlohmann::json& document, dns_list& out,
                                   progress_log& log) {
    if (!document.is_object() && !document.is_null()) {
        wrong_type("the list document", document, "an object");
    }
    const json* status = member(document, "status");
    if (status == nullptr) {
        return result_code::dns_data_format_invalid;
    }
    const std::string& status_text = as_text(*status, "status");
    if (status_text != "success") {
        log.log_error("DNS列表数据 状态码-->[%s]", status_text.c_str());
        return result_code::dns_data_request_refused;
    }
    const json* data = member(document, "data");
    if (data == nullptr) {
        return result_code::no_valid_dns_data;
    }

    // Everything is read into a list of our own first, so that a value of the
    // wrong type half-way through leaves the caller's list as it was.
    dns_list read;
    for (const json& element : as_array(*data, "data")) {
        require_object(element, "an element of \"data\"");
        std::string name;
        if (const json* view_name = member(element, "view_name")) {
            name = as_text(*view_name, "view_name");
        } else {
            name = "unknow" + std::to_string(++unnamed_view_counter);
            log.log_warning("DNS列表数据 [view_name]为空");
        }
        const json* info = member(element, "info");
        if (info == nullptr) {
            log.log_warning("DNS列表数据 [info]为空");
            continue;
        }
        dns_view view = read_view_resolvers(*info, log);
        read.try_emplace(std::move(name), std::move(view));
    }

    // The first view of a name wins, also over one the caller already had.
    for (auto& [name, view] : read) {
        out.try_emplace(name, std::move(view));
    }
    return result_code::success;
}
