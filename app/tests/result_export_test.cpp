/*
 * Feeds sample rows through both writers and reads the text back with Python's csv and json
 * modules, so the tests judge what a standard parser sees and not the exact bytes. One set of rows
 * serves both formats, and the expected output differs only in how each format carries types and
 * missing values. The empty export is checked apart, with the CSV compared byte for byte. Python
 * must be present at /usr/bin/python3.
 */
#include "app/result_export.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sets only the address and view; all other members keep the defaults of dns_info, and the
// expected output relies on those being false, empty or not chosen.
dns_info row(std::string vip, std::string view) {
    dns_info r;
    r.vip = std::move(vip);
    r.view = std::move(view);
    return r;
}

// Rows with every kind of figure and strings that a naive writer breaks: a
// comma, quotes, a line break, a control character, non-ASCII.
std::vector<dns_info> sample_rows() {
    // The fully measured row. uncached_lost is left alone, so it must export as 0 and not as
    // blank. The figures 14.25, 14.05, 30.55 and 1.25 test rounding to one digit and read back as
    // 14.2, 14.1, 30.6 and 1.2.
    auto primary = row("127.0.0.12", "south, \"main\"");
    primary.uptime = "99%\nup";
    primary.answered = true;
    primary.cached_ms = 14;
    primary.uncached_measured = true;
    primary.uncached_ms = 14.25;
    primary.ranked = true;
    primary.ranking_ms = 14.05;
    primary.chosen = dns_info::pick::primary;
    primary.tls_name = "dns.example";
    primary.dot_measured = true;
    primary.dot_verified = true;
    primary.dot_handshake_ms = 30.55;
    primary.dot_first_query_ms = 2;
    primary.dot_later_queries_ms = 1.25;
    auto liar = row("2400:3200::14", "西\x01区");
    liar.ipv6 = true;
    liar.tls_name = "dns.liar.example";
    liar.dot_measured = true;
    liar.dot_refusal = "hostname mismatch";
    liar.answered = true;
    liar.cached_ms = 2;
    liar.uncached_measured = true;
    liar.uncached_ms = 1000;
    liar.uncached_lost = 2;
    liar.redirects = true;
    // Never answered, so each figure must be blank, the lost count included, while the row itself
    // is still exported.
    auto silent = row("198.51.100.53", "");
    silent.current = true;
    return {primary, liar, silent};
}

// Parses `text` with Python's own module and prints it back in one fixed
// form, so that the test reads what a user's script would.
std::string read_back(const std::string& text, const char* script) {
    // A writable array, since mkstemp replaces the X's with the name it made.
    char path[] = "/tmp/vantoro-export-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // Binary mode keeps the CRLF endings as written. The unnamed stream closes at the end of this
    // statement, so the file is complete before Python opens it.
    std::ofstream(path, std::ios::binary) << text;
    // The script sits between single quotes in the shell command, so it may hold double quotes and
    // line breaks but no single quote. The path reaches it as sys.argv[1].
    const std::string command = std::string("/usr/bin/python3 -c '") + script + "' " + path;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    // Reads to the end of the output before pclose; closing early could break the script's writes
    // and turn a good run into a failed exit status.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // An uncaught Python exception ends with a non-zero status, so text the parser rejects fails
    // here as well as in the comparison.
    EXPECT_EQ(::pclose(pipe), 0) << out;
    ::unlink(path);
    return out;
}

TEST(result_export, csv_reads_back_with_pythons_csv_module) {
    // newline="" leaves line endings to the csv module, which is what keeps the line break inside
    // the quoted uptime intact. Sorting the items makes the output independent of column order.
    const auto out = read_back(rows_as_csv(sample_rows()),
                               "import csv, sys\n"
                               "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\", "
                               "encoding=\"utf-8\")))\n"
                               "for r in rows: print(repr(sorted(r.items())))\n");
    // CSV carries no types, so all values are strings and a missing one is ''. The doubled
    // backslash in the uptime is repr's spelling of a real line break.
    EXPECT_EQ(
        out, "[('address', '127.0.0.12'), ('answered', 'true'), ('cached_ms', '14.0'), "
             "('chosen', 'primary'), ('current', 'false'), ('dot_first_query_ms', '2.0'), "
             "('dot_handshake_ms', '30.6'), ('dot_later_queries_ms', '1.2'), ('family', 'ipv4'), "
             "('ranking_ms', '14.1'), ('redirects', 'false'), ('tls_name', 'dns.example'), "
             "('uncached_lost', '0'), ('uncached_ms', '14.2'), ('uptime', '99%\\nup'), "
             "('view', 'south, \"main\"')]\n"
             "[('address', '2400:3200::14'), ('answered', 'true'), ('cached_ms', '2.0'), "
             "('chosen', ''), ('current', 'false'), ('dot_first_query_ms', ''), "
             "('dot_handshake_ms', ''), ('dot_later_queries_ms', ''), ('family', 'ipv6'), "
             "('ranking_ms', ''), ('redirects', 'true'), ('tls_name', 'dns.liar.example'), "
             "('uncached_lost', '2'), ('uncached_ms', '1000.0'), ('uptime', ''), "
             "('view', '西\\x01区')]\n"
             "[('address', '198.51.100.53'), ('answered', 'false'), ('cached_ms', ''), "
             "('chosen', ''), ('current', 'true'), ('dot_first_query_ms', ''), "
             "('dot_handshake_ms', ''), ('dot_later_queries_ms', ''), ('family', 'ipv4'), "
             "('ranking_ms', ''), ('redirects', 'false'), ('tls_name', ''), ('uncached_lost', ''), "
             "('uncached_ms', ''), ('uptime', ''), ('view', '')]\n");
}

TEST(result_export, json_reads_back_with_pythons_json_module) {
    const auto out = read_back(
        rows_as_json(sample_rows(), {"2026-12-15T22:15:03Z", "http://127.0.0.1:8053/Api/getLdns",
                                     "e1000e (lab-eth)"}),
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
        "print(d[\"time\"], d[\"list_source\"], d[\"adapter\"])\n"
        "for r in d[\"resolvers\"]: print(repr(sorted(r.items())))\n");
    // Here types survive: booleans are True or False, figures are floats, the lost count is an
    // integer, and missing figures are None. An empty uptime or tls_name stays '' and does not
    // become None.
    EXPECT_EQ(out,
              "2026-12-15T22:15:03Z http://127.0.0.1:8053/Api/getLdns e1000e (lab-eth)\n"
              "[('address', '127.0.0.12'), ('answered', True), ('cached_ms', 14.0), "
              "('chosen', 'primary'), ('current', False), ('dot_first_query_ms', 2.0), "
              "('dot_handshake_ms', 30.6), ('dot_later_queries_ms', 1.2), ('family', 'ipv4'), "
              "('ranking_ms', 14.1), ('redirects', False), ('tls_name', 'dns.example'), "
              "('uncached_lost', 0), ('uncached_ms', 14.2), ('uptime', '99%\\nup'), "
              "('view', 'south, \"main\"')]\n"
              "[('address', '2400:3200::14'), ('answered', True), ('cached_ms', 2.0), "
              "('chosen', None), ('current', False), ('dot_first_query_ms', None), "
              "('dot_handshake_ms', None), ('dot_later_queries_ms', None), ('family', 'ipv6'), "
              "('ranking_ms', None), ('redirects', True), ('tls_name', 'dns.liar.example'), "
              "('uncached_lost', 2), ('uncached_ms', 1000.0), ('uptime', ''), "
              "('view', '西\\x01区')]\n"
              "[('address', '198.51.100.53'), ('answered', False), ('cached_ms', None), "
              "('chosen', None), ('current', True), ('dot_first_query_ms', None), "
              "('dot_handshake_ms', None), ('dot_later_queries_ms', None), ('family', 'ipv4'), "
              "('ranking_ms', None), ('redirects', False), ('tls_name', ''), "
              "('uncached_lost', None), ('uncached_ms', None), ('uptime', ''), ('view', '')]\n");
}

// With no rows, CSV is still its header line, and JSON must still parse, with an empty list of
// resolvers.
TEST(result_export, no_rows_are_still_whole_documents) {
    EXPECT_EQ(rows_as_csv({}),
              "address,family,view,uptime,cached_ms,uncached_ms,ranking_ms,uncached_lost,answered,"
              "redirects,current,chosen,tls_name,dot_handshake_ms,dot_first_query_ms,"
              "dot_later_queries_ms\r\n");
    EXPECT_EQ(read_back(rows_as_json({}, {"t", "s", ""}),
                        "import json, sys\nprint(json.load(open(sys.argv[1]))[\"resolvers\"])\n"),
              "[]\n");
}

} // namespace
