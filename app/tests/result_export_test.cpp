/*
 * Checks the CSV and JSON exports by reading them back with Python's own modules, as a user's
 * script would. Rows are built in memory, written by the exporter to a string, stored in a
 * temporary file and parsed by a short script whose output is compared with the expected text.
 * Some tests also search the raw bytes, since a parser would undo the very escapes they are about.
 * The tests need /usr/bin/python3 and a writable /tmp.
 */
#include "app/result_export.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sets only the two strings and leaves the rest at its defaults, so the expected texts below also
// pin down how a default row is exported, such as dnssec as "unknown".
dns_info row(std::string vip, std::string view) {
    dns_info r;
    r.vip = std::move(vip);
    r.view = std::move(view);
    return r;
}

// Rows with every kind of figure and strings that a naive writer breaks: a
// comma, quotes, a line break, a control character, non-ASCII.
std::vector<dns_info> sample_rows() {
    // The comma makes the CSV writer quote this field, and the quotes inside it must then be
    // doubled.
    auto primary = row("127.0.0.12", "south, \"main\"");
    primary.uptime = "99%\nup";
    primary.answered = true;
    primary.cached_ms = 14;
    primary.uncached_measured = true;
    // An exact half shows the rounding: 14.25 can be held exactly in binary and comes out as 14.2,
    // the even digit, as 1.25 gives 1.2 and 21.25 gives 21.2. 14.05 and 30.55 cannot be held
    // exactly and come out as 14.1 and 30.6.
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
    // Both counts are exported as they are; the loss, here 73 - 70 = 3, has no field of its own.
    primary.samples_sent = 73;
    primary.samples_answered = 70;
    primary.median_ms = 13.5;
    primary.tail_ms = 21.25;
    primary.nowhere_sent = 4;
    primary.tcp_measured = true;
    primary.tcp_answered = true;
    // This row has an answer for nearly everything but is not ranked, so its ranking time must
    // come out empty although its other times are there.
    auto liar = row("2400:3200::14", "西\x01区");
    liar.ipv6 = true;
    liar.tls_name = "dns.liar.example";
    liar.dot_measured = true;
    // A DoT check that ran and was refused leaves the three DoT times empty, not 0. The refusal
    // itself has no field in the export.
    liar.dot_refusal = {probe_failure::certificate_refused, "hostname mismatch"};
    liar.answered = true;
    liar.cached_ms = 2;
    liar.uncached_measured = true;
    liar.uncached_ms = 1000;
    liar.uncached_lost = 2;
    liar.redirects = true;
    liar.samples_sent = 73;
    liar.samples_answered = 73;
    liar.median_ms = 2;
    liar.tail_ms = 2;
    liar.nowhere_sent = 4;
    liar.nowhere_lost = 4;
    liar.zone_wildcard = true;
    // Asked over TCP but without an answer, which must read as false; the silent row below was
    // never asked and must read as empty or null.
    liar.tcp_measured = true;
    // Eighteen samples went out and none came back: the counts are exported as 18 and 0, while the
    // times, which do not exist, stay empty.
    auto silent = row("198.51.100.53", "");
    silent.current = true;
    silent.samples_sent = 18;
    return {primary, liar, silent};
}

// Parses `text` with Python's own module and prints it back in one fixed
// form, so that the test reads what a user's script would.
std::string read_back(const std::string& text, const char* script) {
    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the X
    // characters.
    char path[] = "/tmp/vantoro-export-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it. Binary mode keeps the bytes as the exporter made them.
    std::ofstream(path, std::ios::binary) << text;
    // The shell gets the script between single quotes, so a script must not contain one; the
    // scripts here use double quotes for their strings. The exported text goes through the file
    // and may hold any character.
    const std::string command = std::string("/usr/bin/python3 -c '") + script + "' " + path;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    // A line longer than the buffer arrives in pieces of up to 511 characters, which are simply
    // joined.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // The exit status is nonzero when Python could not parse the export or failed otherwise, so a
    // malformed document fails here, with the output so far in the message.
    EXPECT_EQ(::pclose(pipe), 0) << out;
    ::unlink(path);
    return out;
}

// The file is opened with newline="" so that Python leaves the line break inside the quoted uptime
// to the csv module. Sorting the fields by name makes the text fixed but hides the column order,
// which the test without rows checks.
TEST(result_export, csv_reads_back_with_pythons_csv_module) {
    const auto out = read_back(rows_as_csv(sample_rows()),
                               "import csv, sys\n"
                               "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\", "
                               "encoding=\"utf-8\")))\n"
                               "for r in rows: print(repr(sorted(r.items())))\n");
    // In CSV everything reads back as a string, so what matters is the difference between '0',
    // 'false' and '': a count of none, a no, and a figure that was not measured.
    EXPECT_EQ(
        out,
        "[('address', '127.0.0.12'), ('answered', 'true'), ('cached_ms', '14.0'), "
        "('chosen', 'primary'), ('current', 'false'), ('dnssec', 'unknown'), "
        "('dot_first_query_ms', '2.0'), "
        "('dot_handshake_ms', '30.6'), ('dot_later_queries_ms', '1.2'), ('family', 'ipv4'), "
        "('median_ms', '13.5'), ('nowhere_lost', '0'), ('nowhere_sent', '4'), "
        "('p90_ms', '21.2'), ('ranking_ms', '14.1'), ('redirects', 'false'), "
        "('samples_answered', '70'), ('samples_sent', '73'), ('tcp', 'true'), "
        "('tls_name', 'dns.example'), "
        "('uncached_lost', '0'), ('uncached_ms', '14.2'), ('uptime', '99%\\nup'), "
        "('view', 'south, \"main\"'), ('zone_wildcard', 'false')]\n"
        "[('address', '2400:3200::14'), ('answered', 'true'), ('cached_ms', '2.0'), "
        "('chosen', ''), ('current', 'false'), ('dnssec', 'unknown'), ('dot_first_query_ms', ''), "
        "('dot_handshake_ms', ''), ('dot_later_queries_ms', ''), ('family', 'ipv6'), "
        "('median_ms', '2.0'), ('nowhere_lost', '4'), ('nowhere_sent', '4'), "
        "('p90_ms', '2.0'), ('ranking_ms', ''), ('redirects', 'true'), "
        "('samples_answered', '73'), ('samples_sent', '73'), ('tcp', 'false'), "
        "('tls_name', 'dns.liar.example'), "
        "('uncached_lost', '2'), ('uncached_ms', '1000.0'), ('uptime', ''), "
        "('view', '西\\x01区'), ('zone_wildcard', 'true')]\n"
        "[('address', '198.51.100.53'), ('answered', 'false'), ('cached_ms', ''), "
        "('chosen', ''), ('current', 'true'), ('dnssec', 'unknown'), ('dot_first_query_ms', ''), "
        "('dot_handshake_ms', ''), ('dot_later_queries_ms', ''), ('family', 'ipv4'), "
        "('median_ms', ''), ('nowhere_lost', '0'), ('nowhere_sent', '0'), ('p90_ms', ''), "
        "('ranking_ms', ''), ('redirects', 'false'), ('samples_answered', '0'), "
        "('samples_sent', '18'), ('tcp', ''), ('tls_name', ''), ('uncached_lost', ''), "
        "('uncached_ms', ''), ('uptime', ''), ('view', ''), ('zone_wildcard', 'false')]\n");
}

TEST(result_export, json_reads_back_with_pythons_json_module) {
    const auto out = read_back(
        rows_as_json(sample_rows(), {"2026-12-15T22:15:03Z", "http://127.0.0.1:8053/Api/getLdns",
                                     "e1000e (lab-eth)"}),
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
        "print(d[\"time\"], d[\"list_source\"], d[\"adapter\"])\n"
        "for r in d[\"resolvers\"]: print(repr(sorted(r.items())))\n");
    // Here the types count too: numbers without quotes, True and False, and None for what was not
    // measured. Strings the list left out, such as uptime, view and tls_name, stay empty strings,
    // whereas a row that was not chosen has None.
    EXPECT_EQ(
        out,
        "2026-12-15T22:15:03Z http://127.0.0.1:8053/Api/getLdns e1000e (lab-eth)\n"
        "[('address', '127.0.0.12'), ('answered', True), ('cached_ms', 14.0), "
        "('chosen', 'primary'), ('current', False), ('dnssec', 'unknown'), ('dot_first_query_ms', "
        "2.0), "
        "('dot_handshake_ms', 30.6), ('dot_later_queries_ms', 1.2), ('family', 'ipv4'), "
        "('median_ms', 13.5), ('nowhere_lost', 0), ('nowhere_sent', 4), ('p90_ms', 21.2), "
        "('ranking_ms', 14.1), ('redirects', False), ('samples_answered', 70), "
        "('samples_sent', 73), ('tcp', True), ('tls_name', 'dns.example'), "
        "('uncached_lost', 0), ('uncached_ms', 14.2), ('uptime', '99%\\nup'), "
        "('view', 'south, \"main\"'), ('zone_wildcard', False)]\n"
        "[('address', '2400:3200::14'), ('answered', True), ('cached_ms', 2.0), "
        "('chosen', None), ('current', False), ('dnssec', 'unknown'), ('dot_first_query_ms', "
        "None), "
        "('dot_handshake_ms', None), ('dot_later_queries_ms', None), ('family', 'ipv6'), "
        "('median_ms', 2.0), ('nowhere_lost', 4), ('nowhere_sent', 4), ('p90_ms', 2.0), "
        "('ranking_ms', None), ('redirects', True), ('samples_answered', 73), "
        "('samples_sent', 73), ('tcp', False), ('tls_name', 'dns.liar.example'), "
        "('uncached_lost', 2), ('uncached_ms', 1000.0), ('uptime', ''), "
        "('view', '西\\x01区'), ('zone_wildcard', True)]\n"
        "[('address', '198.51.100.53'), ('answered', False), ('cached_ms', None), "
        "('chosen', None), ('current', True), ('dnssec', 'unknown'), ('dot_first_query_ms', None), "
        "('dot_handshake_ms', None), ('dot_later_queries_ms', None), ('family', 'ipv4'), "
        "('median_ms', None), ('nowhere_lost', 0), ('nowhere_sent', 0), ('p90_ms', None), "
        "('ranking_ms', None), ('redirects', False), ('samples_answered', 0), "
        "('samples_sent', 18), ('tcp', None), ('tls_name', ''), "
        "('uncached_lost', None), ('uncached_ms', None), ('uptime', ''), ('view', ''), "
        "('zone_wildcard', False)]\n");
}

// An export without rows must still parse: the CSV is its header line with its CRLF and the JSON
// has an empty array. The header is compared as text, which fixes the names and the order of the
// columns.
TEST(result_export, no_rows_are_still_whole_documents) {
    EXPECT_EQ(rows_as_csv({}),
              "address,family,view,uptime,cached_ms,uncached_ms,ranking_ms,uncached_lost,answered,"
              "redirects,current,chosen,tls_name,dot_handshake_ms,dot_first_query_ms,"
              "dot_later_queries_ms,samples_sent,samples_answered,median_ms,p90_ms,nowhere_sent,"
              "nowhere_lost,zone_wildcard,tcp,dnssec\r\n");
    EXPECT_EQ(read_back(rows_as_json({}, {"t", "s", ""}),
                        "import json, sys\nprint(json.load(open(sys.argv[1]))[\"resolvers\"])\n"),
              "[]\n");
}

// What a list can put in its strings to attack whoever opens an export: a
// spreadsheet formula, and bytes a terminal acts on.
const std::string formula = "=HYPERLINK(\"http://evil.example\",\"x\")";
// The literal is split after \x9b because a hex escape takes every hex digit that follows and
// would swallow the 2 of "2J". The NUL is added as a string of its own, since a literal converted
// to std::string ends at the first one. In order it holds a title sequence with its bell, a screen
// clear and a colour, then the C1 form of the clear, a right-to-left override, a line separator,
// NUL and DEL.
const std::string terminal_attack = std::string("\x1b]0;owned\x07\x1b[2J\x1b[31mred") +
                                    "\xc2\x9b"
                                    "2J\xe2\x80\xae"
                                    "moc.evil\xe2\x80\xa8x" +
                                    std::string(1, '\0') + "y\x7fz";

// Every field a spreadsheet would run reads back as text behind a "'", with
// the rest of the text whole; NUL is left out; other fields are untouched.
TEST(result_export, csv_fields_never_run_as_formulas) {
    // The first member goes into the export and the second is what a reader must get back. The
    // strings with a NUL inside are given their length, or they would end at it.
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {formula, "'" + formula},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(1+1)", "'@SUM(1+1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {std::string("a\0b", 3), "ab"},
        {std::string("\0=1", 3), "'=1"}, // the formula behind a NUL is still one
        {"99.9%", "99.9%"},
        {"a=b", "a=b"},
        {"", ""},
    };
    // All cases share one export, one row each in the order of the table, so the output can be
    // compared as a whole.
    std::vector<dns_info> rows;
    for (const auto& c : cases) {
        rows.push_back(row("127.0.0.1", c.text));
    }
    const auto csv = rows_as_csv(rows);
    // Searched in the raw bytes, before Python has a say in how a NUL is read.
    EXPECT_EQ(csv.find('\0'), std::string::npos);
    const auto out = read_back(csv, "import csv, sys\n"
                                    "rows = csv.DictReader(open(sys.argv[1], newline=\"\", "
                                    "encoding=\"utf-8\"))\n"
                                    "for r in rows: print(repr(r[\"view\"]))\n");
    // Python makes the expected form as well, because its repr picks the quote marks by what the
    // text contains: "'-2+3" is shown in double quotes and "99.9%" in single ones. It is opened
    // with newline="" so that the carriage return in "'\r=1" is not turned into a line feed.
    std::string expected;
    for (const auto& c : cases) {
        // Python's repr of the text as the test knows it.
        expected += read_back(c.read, "import sys\nprint(repr(open(sys.argv[1], newline=\"\", "
                                      "encoding=\"utf-8\").read()))\n");
    }
    EXPECT_EQ(out, expected);
}

// On a terminal the CSV holds only visible escapes of what a terminal acts
// on, one record a line, and the formula is still neutralised.
TEST(result_export, csv_on_a_terminal_carries_nothing_the_terminal_acts_on) {
    auto hostile = row("127.0.0.1", terminal_attack);
    hostile.uptime = formula;
    // Unescaped, this line break would split the record on the screen. Escaped, it becomes the
    // visible \r\n within the line, and the field no longer needs quotes.
    hostile.tls_name = "dns\r\nexample";
    const auto csv = rows_as_csv({hostile}, export_target::terminal);
    // NUL, ESC, BEL, DEL, the C1 control U+009B, the override U+202E and the separator U+2028,
    // each looked for as its UTF-8 bytes.
    for (const std::string& raw :
         {std::string(1, '\0'), std::string("\x1b"), std::string("\x07"), std::string("\x7f"),
          std::string("\xc2\x9b"), std::string("\xe2\x80\xae"), std::string("\xe2\x80\xa8")}) {
        SCOPED_TRACE(testing::PrintToString(raw));
        EXPECT_EQ(csv.find(raw), std::string::npos) << csv;
    }
    // Skips the header by cutting after the first CRLF, two bytes long.
    const auto body = csv.substr(csv.find("\r\n") + 2);
    // The view starts with a visible backslash, so it gets no leading "'", and its NUL is gone:
    // "xy" stands together. The formula keeps its "'" and quotes on a terminal too, with each
    // inner quote doubled.
    EXPECT_EQ(body, "127.0.0.1,ipv4,"
                    "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\u009b2J\\u202emoc.evil\\u2028xy"
                    "\\x7fz,"
                    "\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"x\"\")\","
                    ",,,,false,false,false,,dns\\r\\nexample,,,,0,0,,,0,0,false,,unknown\r\n");
}

// JSON escapes every control character and the line separators always, the
// bidirectional controls on a terminal too, and reads back to the same text.
TEST(result_export, json_escapes_every_control_and_reads_back) {
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) {
        every_control += static_cast<char>(c);
    }
    every_control += "\x7f";
    // In UTF-8 the C1 controls U+0080 to U+009F are the byte 0xc2 followed by 0x80 to 0x9f, so
    // each takes two bytes.
    for (int c = 0x80; c <= 0x9f; ++c) {
        every_control += static_cast<char>(0xc2);
        every_control += static_cast<char>(c);
    }
    every_control += "\xe2\x80\xa8\xe2\x80\xa9";
    // U+202E, an override, and U+2066, an isolate: one from each of two groups that are escaped
    // only on a terminal.
    const std::string bidi = "\xe2\x80\xae\xe2\x81\xa6";
    for (const auto target : {export_target::file, export_target::terminal}) {
        SCOPED_TRACE(target == export_target::file ? "file" : "terminal");
        // The ordinary Chinese text at the end must come through unchanged next to all the
        // escapes.
        const auto json =
            rows_as_json({row("127.0.0.1", every_control + bidi + "西区")}, {"t", "s", ""}, target);
        for (unsigned char byte = 0; byte < 0x20; ++byte) {
            // A raw line break inside a string would slip past this exception, but Python's parser
            // refuses control characters in strings, so the reading below would fail.
            if (byte != '\n') { // the document's own line breaks
                EXPECT_EQ(json.find(static_cast<char>(byte)), std::string::npos) << int(byte);
            }
        }
        EXPECT_EQ(json.find('\x7f'), std::string::npos);
        for (const std::string& raw : {std::string("\xc2\x80"), std::string("\xc2\x9f"),
                                       std::string("\xe2\x80\xa8"), std::string("\xe2\x80\xa9")}) {
            EXPECT_EQ(json.find(raw), std::string::npos) << testing::PrintToString(raw);
        }
        // Compares two truths, so it demands both sides: on a terminal the raw pair must be gone,
        // and in a file it must still be there.
        EXPECT_EQ(json.find(bidi) == std::string::npos, target == export_target::terminal);
        EXPECT_NE(json.find("\\u009b"), std::string::npos);
        // Printed as hex, the text reaches the test without control characters that could break up
        // the output or end a buffer early.
        const auto text = read_back(json, "import json, sys\n"
                                          "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
                                          "print(d[\"resolvers\"][0][\"view\"]"
                                          ".encode(\"utf-8\").hex())\n");
        std::string expected;
        for (const char c : every_control + bidi + "西区") {
            char hex[3];
            // The cast keeps a byte above 0x7f from being sign-extended where char is signed: 0xc2
            // must give "c2" and not "ffffffc2". Two digits and the closing NUL fill the array of
            // three.
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
            expected += hex;
        }
        // Both targets must give the same text back, since escapes change only how it is written.
        // The newline is the one Python's print adds.
        EXPECT_EQ(text, expected + "\n");
    }
}

} // namespace
