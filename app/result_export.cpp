/*
 * Turns measured rows into CSV or JSON text in memory, keeping the order of the rows. Both writers
 * first pass a row through one shared step that decides which figures count as measured, so the
 * two formats cannot disagree about what is blank. Each then applies its own quoting and its own
 * mark for a missing value. The functions keep no state between calls, and the time stamp is made
 * separately and handed in by the caller through the context.
 */
#include "app/result_export.h"

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

// What one row may show, after its flags have been applied. An optional keeps "not measured" apart
// from a measured 0, which a plain double could not do.
struct record_fields {
    std::optional<double> cached;
    std::optional<double> uncached;
    std::optional<double> ranking;
    const char* chosen = "";
    std::optional<double> dot_handshake;
    std::optional<double> dot_first_query;
    std::optional<double> dot_later_queries;
};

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
    // The flag tested is dot_verified, not dot_measured: a server that was tried over TLS but
    // refused exports no DoT figures at all.
    if (row.dot_verified) {
        fields.dot_handshake = row.dot_handshake_ms;
        fields.dot_first_query = row.dot_first_query_ms;
        fields.dot_later_queries = row.dot_later_queries_ms;
    }
    // These are string literals, so the pointer stays valid after the record is copied or the row
    // is gone. The empty string, never a null pointer, stands for "not chosen", and the JSON
    // writer dereferences it on that ground.
    fields.chosen = row.chosen == dns_info::pick::primary  ? "primary"
                    : row.chosen == dns_info::pick::backup ? "backup"
                                                           : "";
    return fields;
}

// Rounds the stored binary value to one digit, so halves may go either way: 14.25 is exact and
// gives "14.2", while 14.05 is stored slightly high and gives "14.1".
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A field without special characters passes unchanged. Otherwise it is wrapped in quotes and each
// inner quote is doubled: south, "main" becomes "south, ""main""".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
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

// Control characters are escaped; everything else, UTF-8 included, is
// written as it is (the list's strings are checked UTF-8 when read).
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters below; as unsigned they are 0x80 or more and are copied through.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // Seven bytes are needed: the backslash, the u, four hex digits and the terminating
            // null.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_figure(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string("null");
}

const char* json_bool(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::string rows_as_csv(const std::vector<dns_info>& rows) {
    std::string text = "address,family,view,uptime,cached_ms,uncached_ms,ranking_ms,uncached_lost,"
                       "answered,redirects,current,chosen,tls_name,dot_handshake_ms,"
                       "dot_first_query_ms,dot_later_queries_ms\r\n";
    for (const auto& row : rows) {
        const auto fields = fields_of(row);
        // The order of these terms must match the header line above, as nothing else ties a value
        // to its column. The lost count is written only if the uncached measurement ran, so "0"
        // means none lost and an empty field means not tried.
        text +=
            csv_field(row.vip) + "," + (row.ipv6 ? "ipv6" : "ipv4") + "," + csv_field(row.view) +
            "," + csv_field(row.uptime) + "," + csv_figure(fields.cached) + "," +
            csv_figure(fields.uncached) + "," + csv_figure(fields.ranking) + "," +
            (row.uncached_measured ? std::to_string(row.uncached_lost) : std::string()) + "," +
            (row.answered ? "true" : "false") + "," + (row.redirects ? "true" : "false") + "," +
            (row.current ? "true" : "false") + "," + fields.chosen + "," + csv_field(row.tls_name) +
            "," + csv_figure(fields.dot_handshake) + "," + csv_figure(fields.dot_first_query) +
            "," + csv_figure(fields.dot_later_queries) + "\r\n";
    }
    return text;
}

std::string rows_as_json(const std::vector<dns_info>& rows, const export_context& context) {
    std::string text = "{\"time\": " + json_string(context.time) +
                       ", \"list_source\": " + json_string(context.list_source) +
                       ", \"adapter\": " + json_string(context.adapter) + ", \"resolvers\": [";
    bool first = true;
    for (const auto& row : rows) {
        const auto fields = fields_of(row);
        // The separator goes before a record and not after it, so no comma trails the last one,
        // which JSON would reject.
        text += first ? "\n  " : ",\n  ";
        first = false;
        // A figure or choice that is absent becomes null, but view, uptime and tls_name are
        // written as strings even when empty, so a script sees "" for those.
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
                ", \"dot_later_queries_ms\": " + json_figure(fields.dot_later_queries) + "}";
    }
    // With no rows the array closes at once as []; otherwise the bracket gets a line of its own.
    text += first ? "]}\n" : "\n]}\n";
    return text;
}

std::string export_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Fills the caller's own struct instead of the static one gmtime shares between threads. The
    // literal Z in the format below is true only because this is UTC.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
