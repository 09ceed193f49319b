#include "dnslist/dns_list_document.h"

#include "core/settings.h"
#include "dnslist/dns_list_format.h"

#include <optional>
#include <string>
#include <vector>

std::atomic<std::uint32_t> unnamed_view_counter{0};

namespace {

using nlohmann::json;

enum class json_kind { null, boolean, number, string, binary, object, array };

const char* name_of(json_kind kind) {
    switch (kind) {
    case json_kind::null:
        return "null";
    case json_kind::boolean:
        return "boolean";
    case json_kind::number:
        return "number";
    case json_kind::string:
        return "string";
    case json_kind::binary:
        return "binary";
    case json_kind::object:
        return "object";
    case json_kind::array:
        return "array";
    }
    return "unknown";
}

std::string wrong_type(const std::string& what, json_kind kind, const char* expected) {
    return what + " is " + name_of(kind) + ", not " + expected;
}

// A string field as the last occurrence of its key left it. Absent and null
// are the same to the document.
struct text_field {
    enum class shape { absent, text, wrong_type };
    shape given = shape::absent;
    json_kind kind = json_kind::null;
    std::string text;

    void set(json_kind value_kind, std::string* value) {
        kind = value_kind;
        if (value_kind == json_kind::string) {
            given = shape::text;
            text = std::move(*value);
        } else {
            given = value_kind == json_kind::null ? shape::absent : shape::wrong_type;
        }
    }
};

// An array field ("data", "info") as the last occurrence of its key left it.
struct array_field {
    enum class shape { absent, array, wrong_type };
    shape given = shape::absent;
    json_kind kind = json_kind::null;

    void set(json_kind value_kind) {
        kind = value_kind;
        given = value_kind == json_kind::array  ? shape::array
                : value_kind == json_kind::null ? shape::absent
                                                : shape::wrong_type;
    }
};

// One "info" array: its resolvers and warnings in document order, and the
// first value of the wrong type, after which the rest of it is ignored.
struct info_reading {
    dns_view resolvers;
    std::vector<const char*> warnings;
    std::optional<std::string> failure;
};

// What reading the "data" array found, replayed once the envelope has passed
// its checks, so that a refused or malformed document logs no view warnings.
struct step {
    enum class kind { warn, name_unnamed_view, add_view, fail };
    kind what;
    const char* warning = nullptr;
    std::size_t view = 0;
    std::string failure = {};
};

struct pending_view {
    std::string name;
    dns_view resolvers;
};

constexpr const char* view_name_missing = "DNS列表数据 [view_name]为空";
constexpr const char* info_missing = "DNS列表数据 [info]为空";
constexpr const char* vip_missing = "DNS列表数据 [vip]为空";
constexpr const char* uptime_missing = "DNS列表数据 [uptime]为空";
constexpr const char* tls_name_invalid = "DNS列表数据 [tls_name]不是有效域名，不提供DoT";

} // namespace

// The reading of one document, fed value by value in document order.
struct dns_list_document::state {
    // The container a value is in decides what it is.
    enum class frame { top, data, view, info, resolver, ignored };

    bool top_level_seen = false;
    bool top_level_null = false;
    bool too_deep = false;
    std::optional<std::string> document_failure;
    std::optional<std::string> parse_failure;

    text_field status;
    array_field data;
    std::vector<step> steps;
    std::vector<pending_view> views;
    bool data_failed = false;

    // The view and the resolver being read.
    text_field view_name;
    array_field info;
    info_reading current_info;
    text_field vip;
    text_field uptime;
    text_field tls_name;

    std::vector<frame> frames;
    std::string last_key;

    bool value(json_kind kind, std::string* text);
    bool close();
    void finish_resolver();
    void finish_view();
    void fail_data(std::string message);
    result_code replay_into(dns_list& out, progress_log& log);
};

bool dns_list_document::state::value(json_kind kind, std::string* text) {
    const bool container = kind == json_kind::object || kind == json_kind::array;
    frame entered = frame::ignored;
    const frame in = frames.empty() ? frame::ignored : frames.back();
    if (frames.empty() && !top_level_seen) {
        top_level_seen = true;
        if (kind == json_kind::object) {
            entered = frame::top;
        } else if (kind == json_kind::null) {
            top_level_null = true;
        } else {
            document_failure = wrong_type("the list document", kind, "an object");
        }
    } else if (in == frame::top && last_key == "status") {
        status.set(kind, text);
    } else if (in == frame::top && last_key == "data") {
        data.set(kind);
        if (kind == json_kind::array) {
            // A repeated key: the last "data" is the one that counts.
            steps.clear();
            views.clear();
            data_failed = false;
            entered = frame::data;
        }
    } else if (in == frame::data && !data_failed) {
        view_name = {};
        info = {};
        current_info = {};
        if (kind == json_kind::object) {
            entered = frame::view;
        } else if (kind == json_kind::null) {
            finish_view();
        } else {
            fail_data(wrong_type("an element of \"data\"", kind, "an object"));
        }
    } else if (in == frame::view && last_key == "view_name") {
        view_name.set(kind, text);
    } else if (in == frame::view && last_key == "info") {
        info.set(kind);
        if (kind == json_kind::array) {
            current_info = {};
            entered = frame::info;
        }
    } else if (in == frame::info && !current_info.failure) {
        vip = {};
        uptime = {};
        tls_name = {};
        if (kind == json_kind::object) {
            entered = frame::resolver;
        } else if (kind == json_kind::null) {
            finish_resolver();
        } else {
            current_info.failure = wrong_type("an element of \"info\"", kind, "an object");
        }
    } else if (in == frame::resolver && last_key == "vip") {
        vip.set(kind, text);
    } else if (in == frame::resolver && last_key == "uptime") {
        uptime.set(kind, text);
    } else if (in == frame::resolver && last_key == "tls_name") {
        tls_name.set(kind, text);
    }
    if (container) {
        if (frames.size() >= dns_list_format::max_depth) {
            too_deep = true;
            return false;
        }
        frames.push_back(entered);
    }
    return true;
}

bool dns_list_document::state::close() {
    const frame closed = frames.back();
    frames.pop_back();
    if (closed == frame::resolver) {
        finish_resolver();
    } else if (closed == frame::view) {
        finish_view();
    }
    return true;
}

// Checks in the order a resolver's fields are taken: "vip" first, and a
// resolver without one is skipped before its "uptime" is looked at.
void dns_list_document::state::finish_resolver() {
    if (vip.given == text_field::shape::absent) {
        current_info.warnings.push_back(vip_missing);
        return;
    }
    if (vip.given == text_field::shape::wrong_type) {
        current_info.failure = wrong_type("\"vip\"", vip.kind, "a string");
        return;
    }
    std::string uptime_text = "unknow";
    if (uptime.given == text_field::shape::wrong_type) {
        current_info.failure = wrong_type("\"uptime\"", uptime.kind, "a string");
        return;
    }
    if (uptime.given == text_field::shape::absent) {
        current_info.warnings.push_back(uptime_missing);
    } else {
        uptime_text = std::move(uptime.text);
    }
    // Optional: without it the resolver is offered over plain DNS only, and
    // so is one whose name could never be checked against a certificate.
    std::string tls_name_text;
    if (tls_name.given == text_field::shape::wrong_type) {
        current_info.failure = wrong_type("\"tls_name\"", tls_name.kind, "a string");
        return;
    }
    if (tls_name.given != text_field::shape::absent) {
        if (settings::domain_name_problem(tls_name.text).empty()) {
            tls_name_text = std::move(tls_name.text);
        } else {
            current_info.warnings.push_back(tls_name_invalid);
        }
    }
    current_info.resolvers.try_emplace(std::move(vip.text), std::move(uptime_text),
                                       std::move(tls_name_text));
}

// Checks in the order a view's fields are taken: "view_name", then "info",
// then its resolvers.
void dns_list_document::state::finish_view() {
    if (view_name.given == text_field::shape::wrong_type) {
        fail_data(wrong_type("\"view_name\"", view_name.kind, "a string"));
        return;
    }
    const std::size_t index = views.size();
    views.push_back({std::move(view_name.text), {}});
    if (view_name.given == text_field::shape::absent) {
        steps.push_back({step::kind::name_unnamed_view, nullptr, index});
    }
    if (info.given == array_field::shape::absent) {
        steps.push_back({step::kind::warn, info_missing});
        return;
    }
    if (info.given == array_field::shape::wrong_type) {
        fail_data(wrong_type("\"info\"", info.kind, "an array"));
        return;
    }
    for (const char* warning : current_info.warnings) {
        steps.push_back({step::kind::warn, warning});
    }
    if (current_info.failure) {
        fail_data(std::move(*current_info.failure));
        return;
    }
    views[index].resolvers = std::move(current_info.resolvers);
    steps.push_back({step::kind::add_view, nullptr, index});
}

void dns_list_document::state::fail_data(std::string message) {
    steps.push_back({step::kind::fail, nullptr, 0, std::move(message)});
    data_failed = true;
}

result_code dns_list_document::state::replay_into(dns_list& out, progress_log& log) {
    if (document_failure) {
        throw dns_list_document_error(*document_failure);
    }
    if (status.given == text_field::shape::absent) {
        return result_code::dns_data_format_invalid;
    }
    if (status.given == text_field::shape::wrong_type) {
        throw dns_list_document_error(wrong_type("\"status\"", status.kind, "a string"));
    }
    if (status.text != "success") {
        log.log_error("DNS列表数据 状态码-->[%s]", status.text.c_str());
        return result_code::dns_data_request_refused;
    }
    if (data.given == array_field::shape::absent) {
        return result_code::no_valid_dns_data;
    }
    if (data.given == array_field::shape::wrong_type) {
        throw dns_list_document_error(wrong_type("\"data\"", data.kind, "an array"));
    }

    // Views go into a list of our own first, so that a value of the wrong
    // type half-way through leaves the caller's list as it was.
    dns_list collected;
    for (step& s : steps) {
        switch (s.what) {
        case step::kind::warn:
            log.log_warning("%s", s.warning);
            break;
        case step::kind::name_unnamed_view:
            views[s.view].name = "unknow" + std::to_string(++unnamed_view_counter);
            log.log_warning("%s", view_name_missing);
            break;
        case step::kind::add_view:
            collected.try_emplace(std::move(views[s.view].name),
                                  std::move(views[s.view].resolvers));
            break;
        case step::kind::fail:
            throw dns_list_document_error(s.failure);
        }
    }
    // The first view of a name wins, also over one the caller already had.
    for (auto& [name, view] : collected) {
        out.try_emplace(name, std::move(view));
    }
    return result_code::success;
}

namespace {

// nlohmann's SAX interface, handing each value to the reading state. The
// parser behind it is iterative, and the state refuses to go deeper than
// dns_list_format::max_depth, so hostile nesting costs neither stack nor memory.
struct sax_reader {
    dns_list_document::state& read;

    bool null() { return read.value(json_kind::null, nullptr); }
    bool boolean(bool) { return read.value(json_kind::boolean, nullptr); }
    bool number_integer(json::number_integer_t) { return read.value(json_kind::number, nullptr); }
    bool number_unsigned(json::number_unsigned_t) { return read.value(json_kind::number, nullptr); }
    bool number_float(json::number_float_t, const json::string_t&) {
        return read.value(json_kind::number, nullptr);
    }
    bool string(json::string_t& text) { return read.value(json_kind::string, &text); }
    bool binary(json::binary_t&) { return read.value(json_kind::binary, nullptr); }
    bool start_object(std::size_t) { return read.value(json_kind::object, nullptr); }
    bool key(json::string_t& name) {
        read.last_key = std::move(name);
        return true;
    }
    bool end_object() { return read.close(); }
    bool start_array(std::size_t) { return read.value(json_kind::array, nullptr); }
    bool end_array() { return read.close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        read.parse_failure = error.what();
        return false;
    }
};

// Feeds a parsed value to the reading in the same order of values as a body.
// The reading stops it before it recurses deeper than dns_list_format::max_depth.
bool feed(const json& value, sax_reader& reader) {
    switch (value.type()) {
    case json::value_t::object:
        if (!reader.start_object(value.size())) {
            return false;
        }
        for (const auto& [name, member] : value.items()) {
            json::string_t key = name;
            if (!reader.key(key) || !feed(member, reader)) {
                return false;
            }
        }
        return reader.end_object();
    case json::value_t::array:
        if (!reader.start_array(value.size())) {
            return false;
        }
        for (const json& element : value) {
            if (!feed(element, reader)) {
                return false;
            }
        }
        return reader.end_array();
    case json::value_t::string: {
        json::string_t text = value.get_ref<const json::string_t&>();
        return reader.string(text);
    }
    case json::value_t::null:
    case json::value_t::discarded:
        return reader.null();
    case json::value_t::boolean:
        return reader.boolean(value.get<bool>());
    case json::value_t::binary: {
        json::binary_t bytes = value.get_binary();
        return reader.binary(bytes);
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return reader.number_integer(0);
    }
    return false;
}

std::string too_deep_message() {
    return "the list body nests deeper than " + std::to_string(dns_list_format::max_depth) +
           " levels";
}

} // namespace

dns_list_document::dns_list_document(std::unique_ptr<state> reading) : read(std::move(reading)) {}
dns_list_document::dns_list_document(dns_list_document&&) noexcept = default;
dns_list_document& dns_list_document::operator=(dns_list_document&&) noexcept = default;
dns_list_document::~dns_list_document() = default;

dns_list_document dns_list_document::parse(std::string_view body) {
    auto reading = std::make_unique<state>();
    sax_reader reader{*reading};
    const bool complete = json::sax_parse(body.begin(), body.end(), &reader);
    if (reading->too_deep) {
        throw dns_list_document_error(too_deep_message());
    }
    if (!complete) {
        throw dns_list_document_error(reading->parse_failure.value_or("the list body is not JSON"));
    }
    return dns_list_document(std::move(reading));
}

dns_list_document dns_list_document::from_json(const nlohmann::json& value) {
    auto reading = std::make_unique<state>();
    sax_reader reader{*reading};
    if (!feed(value, reader) && reading->too_deep) {
        throw dns_list_document_error(too_deep_message());
    }
    return dns_list_document(std::move(reading));
}

bool dns_list_document::is_null() const {
    return read->top_level_null;
}

result_code dns_list_document::read_into(dns_list& out, progress_log& log) {
    return read->replay_into(out, log);
}

result_code read_dns_list_document(const nlohmann::json& document, dns_list& out,
                                   progress_log& log) {
    return dns_list_document::from_json(document).read_into(out, log);
}
