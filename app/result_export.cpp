/*
 * Turns measured resolver rows into one CSV or JSON text and returns it; writing it anywhere is
 * left to the caller. Both formats pass each row through fields_of, which alone decides which
 * timings count as measured, so they agree on what is missing: an empty cell in CSV, null in JSON.
 * Text fields then go through csv_text or json_text, where the export target adds stricter
 * escaping for a terminal. No state is kept between calls.
 */
#include "app/result_export.h"

#include "core/terminal_text.h"
#include "core/utf8.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

// An empty optional means "not measured", which keeps it apart from a real 0.0. `chosen` points
// only at string literals, so copying the struct is cheap and nothing needs freeing.
struct record_fields {
    std::optional<double> cached;
    std::optional<double> uncached;
    std::optional<double> ranking;
    const char* chosen = "";
    std::optional<double> dot_handshake;
    std::optional<double> dot_first_query;
    std::optional<double> dot_later_queries;
    std::optional<double> median;
    std::optional<double> p90;
};

// Each figure is copied only when the flag or count that vouches for it is set; otherwise the
// row's number is ignored, whatever it holds. The three DoT figures appear together or not at all,
// and the median and p90 need at least one answered sample.
record_fields fields_of(const dns_info& row) {
    record_fields fields;
    if (row.answered) {
        fields.cached = row.cached_ms;
    }
    if (row.uncached_measured) {
        fields.uncached = row.uncached_ms;
    }
    if (row.ranked) {
        fields.ranking = row.ranking_ms;
    }
    if (row.dot_verified) {
        fields.dot_handshake = row.dot_handshake_ms;
        fields.dot_first_query = row.dot_first_query_ms;
        fields.dot_later_queries = row.dot_later_queries_ms;
    }
    if (row.samples_answered > 0) {
        fields.median = row.median_ms;
        fields.p90 = row.tail_ms;
    }
    fields.chosen = row.chosen == dns_info::pick::primary  ? "primary"
                    : row.chosen == dns_info::pick::backup ? "backup"
                                                           : "";
    return fields;
}

// The unknown state and a value outside the enumeration both reach the final return, so the result
// is never null.
const char* dnssec_text(dnssec_state state) {
    switch (state) {
    case dnssec_state::validating:
        return "validating";
    case dnssec_state::not_validating:
        return "not_validating";
    case dnssec_state::unknown:
        break;
    }
    return "unknown";
}

// One digit after the point: 12.34 gives "12.3". snprintf takes the decimal separator from the
// process's numeric locale, and both formats rely on it being a point: a comma would split a CSV
// cell in two.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A field from the list as a spreadsheet must read it: as text, never as a
// formula, and whole.
std::string csv_text(const std::string& text, export_target target) {
    // NUL bytes go first, so that one in front cannot hide a formula sign from the test on the
    // first character below.
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (c != '\0') {
            kept += c;
        }
    }
    // Decided before the terminal escaping, which may rewrite a leading tab or carriage return and
    // so change the first character.
    const bool formula =
        !kept.empty() && std::string_view("=+-@\t\r").find(kept.front()) != std::string_view::npos;
    if (target == export_target::terminal) {
        kept = escape_for_terminal(kept);
    }
    // The apostrophe goes in after the escaping and before the quoting, so it ends up inside the
    // quotes.
    if (formula) {
        kept.insert(0, 1, '\'');
    }
    if (!formula && kept.find_first_of(",\"\r\n") == std::string::npos) {
        return kept;
    }
    // Inner quotes are doubled: a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : kept) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string csv_figure(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string();
}

// The buffer fits a backslash, the u, four hex digits and the terminating NUL. A code point above
// 0xFFFF would need more digits and be cut short; the callers here pass at most 0xFFFD.
void append_json_escape(std::string& out, char32_t code_point) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code_point));
    out += escaped;
}

// Control characters, DEL, the C1 range and the two Unicode line separators are escaped for every
// target. The bidirectional controls are escaped only for a terminal, where they could reorder the
// text shown.
bool json_escapes(char32_t code_point, export_target target) {
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
        code_point == 0x2029) {
        return true;
    }
    return target == export_target::terminal && ((code_point >= 0x202A && code_point <= 0x202E) ||
                                                 (code_point >= 0x2066 && code_point <= 0x2069));
}

std::string json_text(std::string_view text, export_target target) {
    std::string out = "\"";
    while (!text.empty()) {
        const char c = text.front();
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            text.remove_prefix(1);
            continue;
        }
        char32_t code_point = static_cast<unsigned char>(c);
        // ASCII bytes are their own code point and skip the decoder.
        const auto length = code_point < 0x80 ? 1 : utf8_sequence_length(text, code_point);
        if (length == 0) {
            // A byte that starts no valid sequence becomes one U+FFFD, and only that byte is
            // skipped. The loop therefore always advances and can pick up a valid character right
            // after it.
            append_json_escape(out, 0xFFFD);
            text.remove_prefix(1);
            continue;
        }
        if (json_escapes(code_point, target)) {
            append_json_escape(out, code_point);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

std::string json_figure(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string("null");
}

// Returns a C string so that it can share a conditional expression with the "null" literal, as the
// tcp member does.
const char* json_bool(bool value) {
    return value ? "true" : "false";
}

} // namespace

// The header and the row expression below list the same columns in the same order; a new column
// has to go into both at the same place. An empty `rows` gives the header alone.
std::string rows_as_csv(const std::vector<dns_info>& rows, export_target target) {
    const auto csv_field = [target](const std::string& text) { return csv_text(text, target); };
    std::string text = "address,family,view,uptime,cached_ms,uncached_ms,ranking_ms,uncached_lost,"
                       "answered,redirects,current,chosen,tls_name,dot_handshake_ms,"
                       "dot_first_query_ms,dot_later_queries_ms,samples_sent,samples_answered,"
                       "median_ms,p90_ms,nowhere_sent,nowhere_lost,zone_wildcard,tcp,dnssec\r\n";
    for (const auto& row : rows) {
        const auto fields = fields_of(row);
        // uncached_lost and tcp stay empty when not measured, so a lost count of 0 or a "false" is
        // a real result.
        text +=
            csv_field(row.vip) + "," + (row.ipv6 ? "ipv6" : "ipv4") + "," + csv_field(row.view) +
            "," + csv_field(row.uptime) + "," + csv_figure(fields.cached) + "," +
            csv_figure(fields.uncached) + "," + csv_figure(fields.ranking) + "," +
            (row.uncached_measured ? std::to_string(row.uncached_lost) : std::string()) + "," +
            (row.answered ? "true" : "false") + "," + (row.redirects ? "true" : "false") + "," +
            (row.current ? "true" : "false") + "," + fields.chosen + "," + csv_field(row.tls_name) +
            "," + csv_figure(fields.dot_handshake) + "," + csv_figure(fields.dot_first_query) +
            "," + csv_figure(fields.dot_later_queries) + "," + std::to_string(row.samples_sent) +
            "," + std::to_string(row.samples_answered) + "," + csv_figure(fields.median) + "," +
            csv_figure(fields.p90) + "," + std::to_string(row.nowhere_sent) + "," +
            std::to_string(row.nowhere_lost) + "," + (row.zone_wildcard ? "true" : "false") + "," +
            (row.tcp_measured ? (row.tcp_answered ? "true" : "false") : "") + "," +
            dnssec_text(row.dnssec) + "\r\n";
    }
    return text;
}

std::string rows_as_json(const std::vector<dns_info>& rows, const export_context& context,
                         export_target target) {
    const auto json_string = [target](std::string_view text) { return json_text(text, target); };
    std::string text = "{\"time\": " + json_string(context.time) +
                       ", \"list_source\": " + json_string(context.list_source) +
                       ", \"adapter\": " + json_string(context.adapter) + ", \"resolvers\": [";
    // Separators are written before each object, which avoids a trailing comma. With no rows the
    // flag stays true and the array closes at once as [].
    bool first = true;
    for (const auto& row : rows) {
        const auto fields = fields_of(row);
        text += first ? "\n  " : ",\n  ";
        first = false;
        text += "{\"address\": " + json_string(row.vip) +
                ", \"family\": " + (row.ipv6 ? "\"ipv6\"" : "\"ipv4\"") +
                ", \"view\": " + json_string(row.view) +
                ", \"uptime\": " + json_string(row.uptime) +
                ", \"cached_ms\": " + json_figure(fields.cached) +
                ", \"uncached_ms\": " + json_figure(fields.uncached) +
                ", \"ranking_ms\": " + json_figure(fields.ranking) + ", \"uncached_lost\": " +
                (row.uncached_measured ? std::to_string(row.uncached_lost) : "null") +
                ", \"answered\": " + json_bool(row.answered) +
                ", \"redirects\": " + json_bool(row.redirects) +
                ", \"current\": " + json_bool(row.current) + ", \"chosen\": " +
                (*fields.chosen != '\0' ? json_string(fields.chosen) : std::string("null")) +
                ", \"tls_name\": " + json_string(row.tls_name) +
                ", \"dot_handshake_ms\": " + json_figure(fields.dot_handshake) +
                ", \"dot_first_query_ms\": " + json_figure(fields.dot_first_query) +
                ", \"dot_later_queries_ms\": " + json_figure(fields.dot_later_queries) +
                ", \"samples_sent\": " + std::to_string(row.samples_sent) +
                ", \"samples_answered\": " + std::to_string(row.samples_answered) +
                ", \"median_ms\": " + json_figure(fields.median) +
                ", \"p90_ms\": " + json_figure(fields.p90) +
                ", \"nowhere_sent\": " + std::to_string(row.nowhere_sent) +
                ", \"nowhere_lost\": " + std::to_string(row.nowhere_lost) +
                ", \"zone_wildcard\": " + json_bool(row.zone_wildcard) +
                ", \"tcp\": " + (row.tcp_measured ? json_bool(row.tcp_answered) : "null") +
                ", \"dnssec\": " + json_string(dnssec_text(row.dnssec)) + "}";
    }
    text += first ? "]}\n" : "\n]}\n";
    return text;
}

// UTC in the form 2024-01-31T08:05:09Z. The Z is a literal in the format, true only because
// gmtime_r does the conversion.
std::string export_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
