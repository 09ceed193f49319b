/*
 * Checks the path from JSON text to a list of DNS resolvers: parse_dns_list_body turns the text
 * into a value, and read_dns_list_document turns that value into entries, a result code and log
 * lines. Bad input is reported in two ways. A missing or refusing envelope comes back as a result
 * code, while malformed text, deep nesting and values of the wrong type throw
 * dns_list_document_error with a reason. The read helpers chain both steps, and a counter passed
 * by reference carries the numbering of unnamed views from one document to the next. The last test
 * replays stored inputs through the check in the fuzz directory.
 */
#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "fuzz/dns_list_document_check.h"
#include "testing/recording_log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Expected lines compare by text and colour together, so the same words logged in another colour
// fail a test. Rows that expect a refused status spell out log_colour::error themselves.
recording_log::line warning(const char* text) {
    return {text, log_colour::warning};
}

// Throws whatever either step throws. Parsing never sees the list, so a body refused for its
// syntax or depth cannot have changed it.
result_code read(const std::string& text, dns_list& out, progress_log& log,
                 std::uint32_t& unnamed_views) {
    return read_dns_list_document(parse_dns_list_body(text), out, log, unnamed_views);
}

result_code read(const std::string& text, dns_list& out, progress_log& log) {
    // A fresh counter for each call makes unnamed views start again from 1. Tests that care about
    // numbering across documents must use the overload that takes the counter.
    std::uint32_t unnamed_views = 0;
    return read(text, out, log, unnamed_views);
}

struct read_case {
    const char* name;
    const char* document;
    result_code result;
    // Entries hold view name, address, uptime and, where one was accepted, the TLS name. Order
    // counts in the comparison.
    dns_list list;
    // The complete log in order, not a selection: an empty list asserts that nothing was logged,
    // even where the result is a failure.
    std::vector<recording_log::line> lines;
};

// The rows also fix the order of the checks. A missing or null status gives
// dns_data_format_invalid even with data present, and a status other than exactly "success" is
// refused before any view is looked at. Missing or null data gives no_valid_dns_data, whereas an
// empty array is a success with no entries.
TEST(read_dns_list_document, reads_envelope_views_and_resolvers) {
    const read_case cases[] = {
        {"status missing", R"({"data":[]})", result_code::dns_data_format_invalid, {}, {}},
        {"status null",
         R"({"status":null,"data":[]})",
         result_code::dns_data_format_invalid,
         {},
         {}},
        {"status differs only in case",
         R"({"status":"Success","data":[{"view_name":"a","info":[{"vip":"1.1.1.1"}]}]})",
         result_code::dns_data_request_refused,
         {},
         {{"DNS列表数据 状态码-->[Success]", log_colour::error}}},
        {"data missing", R"({"status":"success"})", result_code::no_valid_dns_data, {}, {}},
        {"data null",
         R"({"status":"success","data":null})",
         result_code::no_valid_dns_data,
         {},
         {}},
        {"data empty", R"({"status":"success","data":[]})", result_code::success, {}, {}},
        {"complete document with unknown keys ignored",
         R"({"status":"success","code":7,"data":[
              {"view_name":"Google","extra":true,"info":[
                 {"vip":"8.8.8.8","uptime":"99%","isp":"x"},{"vip":"8.8.4.4","uptime":"98%"}]},
              {"view_name":"Quad9","info":[{"vip":"9.9.9.9","uptime":"97%"}]}]})",
         result_code::success,
         {{"Google", "8.8.8.8", "99%"}, {"Google", "8.8.4.4", "98%"}, {"Quad9", "9.9.9.9", "97%"}},
         {}},
        {"two views of one name: the first wins whole",
         R"({"status":"success","data":[
              {"view_name":"v","info":[{"vip":"1.1.1.1","uptime":"a"}]},
              {"view_name":"v","info":[{"vip":"2.2.2.2","uptime":"b"}]}]})",
         result_code::success,
         {{"v", "1.1.1.1", "a"}},
         {}},
        {"one address twice in a view: the first uptime wins",
         R"({"status":"success","data":[{"view_name":"v","info":[
              {"vip":"1.1.1.1","uptime":"first"},{"vip":"1.1.1.1","uptime":"second"}]}]})",
         result_code::success,
         {{"v", "1.1.1.1", "first"}},
         {}},
        {"one address in two views is kept in both",
         R"({"status":"success","data":[
              {"view_name":"a","info":[{"vip":"1.1.1.1","uptime":"x"}]},
              {"view_name":"b","info":[{"vip":"1.1.1.1","uptime":"y"}]}]})",
         result_code::success,
         {{"a", "1.1.1.1", "x"}, {"b", "1.1.1.1", "y"}},
         {}},
        {"view without info is skipped",
         R"({"status":"success","data":[{"view_name":"a"},{"view_name":"b","info":null}]})",
         result_code::success,
         {},
         {warning("DNS列表数据 [info]为空"), warning("DNS列表数据 [info]为空")}},
        {"a view with empty info has no entries but keeps its name",
         R"({"status":"success","data":[{"view_name":"a","info":[]},
              {"view_name":"a","info":[{"vip":"1.1.1.1","uptime":"x"}]}]})",
         result_code::success,
         {},
         {}},
        {"resolver without uptime is kept as unknow",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"vip":"1.1.1.1"},{"vip":"1.0.0.1","uptime":null}]}]})",
         result_code::success,
         {{"a", "1.1.1.1", "unknow"}, {"a", "1.0.0.1", "unknow"}},
         {warning("DNS列表数据 [uptime]为空"), warning("DNS列表数据 [uptime]为空")}},
        {"envelope keys in any order",
         R"({"data":[{"info":[{"uptime":"u","vip":"1.1.1.1"}],"view_name":"a"}],"status":"success"})",
         result_code::success,
         {{"a", "1.1.1.1", "u"}},
         {}},
        {"a repeated key: the last value counts",
         R"({"status":"down","status":"success","data":[{"view_name":"old","info":[]}],
             "data":[{"view_name":"a","view_name":"b","info":[{"vip":"1.1.1.1","vip":"2.2.2.2"}]}]})",
         result_code::success,
         {{"b", "2.2.2.2", "unknow"}},
         {warning("DNS列表数据 [uptime]为空")}},
        {"a refusal reads no views, even broken ones before it",
         R"({"data":[{"info":null},{"view_name":1}],"status":"down"})",
         result_code::dns_data_request_refused,
         {},
         {{"DNS列表数据 状态码-->[down]", log_colour::error}}},
        {"a TLS name is kept; a bad one is dropped with a warning, the resolver stays",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"vip":"223.5.5.5","uptime":"u","tls_name":"dns.alidns.com"},
              {"vip":"2400:3200::1","uptime":"u","tls_name":"*.alidns.com"},
              {"vip":"1.0.0.1","uptime":"u","tls_name":"dns\u0000.evil.test"},
              {"vip":"1.1.1.1","uptime":"u","tls_name":null}]}]})",
         result_code::success,
         {{"a", "223.5.5.5", "u", "dns.alidns.com"},
          {"a", "2400:3200::1", "u"},
          {"a", "1.0.0.1", "u"},
          {"a", "1.1.1.1", "u"}},
         {warning("DNS列表数据 [2400:3200::1]的[tls_name]无效-->[含有通配符'*']，不提供DoT"),
          warning("DNS列表数据 [1.0.0.1]的[tls_name]无效-->[含有字母、数字、'-'和'.'以外的字符]，"
                  "不提供DoT")}},
        {"one IPv6 address spelt two ways in a view: one entry, in its one spelling",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"vip":"0::1","uptime":"first"},{"vip":"0:0:0:0:0:0:0:1","uptime":"second"},
              {"vip":"2001:DB8:0:0::53","uptime":"x"},{"vip":"2001:db8::53","uptime":"y"}]}]})",
         result_code::success,
         {{"a", "::1", "first"}, {"a", "2001:db8::53", "x"}},
         {}},
        {"entries keep the document's order across and within views",
         R"({"status":"success","data":[
              {"view_name":"z","info":[{"vip":"9.9.9.9","uptime":"a"},{"vip":"1.1.1.1","uptime":"b"}]},
              {"view_name":"m","info":[{"vip":"5.5.5.5","uptime":"c"}]},
              {"view_name":"a","info":[{"vip":"8.8.8.8","uptime":"d"},{"vip":"2.2.2.2","uptime":"e"}]}]})",
         result_code::success,
         {{"z", "9.9.9.9", "a"},
          {"z", "1.1.1.1", "b"},
          {"m", "5.5.5.5", "c"},
          {"a", "8.8.8.8", "d"},
          {"a", "2.2.2.2", "e"}},
         {}},
        {"resolver without vip, and a null resolver, are skipped",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"uptime":"x"},null,{"vip":null},{"vip":"1.1.1.1","uptime":"y"}]}]})",
         result_code::success,
         {{"a", "1.1.1.1", "y"}},
         {warning("DNS列表数据 [vip]为空"), warning("DNS列表数据 [vip]为空"),
          warning("DNS列表数据 [vip]为空")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        recording_log log;
        // Declared inside the loop so that no row inherits entries from the one before. Because it
        // starts empty, replacement of old entries is left to a separate test that begins with a
        // filled list.
        dns_list out;
        // EXPECT rather than ASSERT lets the list and log be compared, and later rows run, after a
        // mismatch.
        EXPECT_EQ(read(row.document, out, log), row.result);
        EXPECT_EQ(out, row.list);
        EXPECT_EQ(log.lines(), row.lines);
    }
}

TEST(read_dns_list_document, numbers_unnamed_views_across_documents) {
    // One counter serves both reads below. The first document moves it from 0 to 3, so the second
    // document's unnamed view becomes unknow4; a counter reset between them would give out unknow1
    // twice.
    std::uint32_t unnamed_views = 0;
    recording_log log;
    dns_list first;
    ASSERT_EQ(read(R"({"status":"success","data":[
                  {"info":[{"vip":"1.1.1.1","uptime":"a"}]},
                  null,
                  {"view_name":null,"info":[{"vip":"2.2.2.2","uptime":"b"}]}]})",
                   first, log, unnamed_views),
              result_code::success);
    // The null view takes a number and is then skipped for its missing info.
    EXPECT_EQ(first, (dns_list{{"unknow1", "1.1.1.1", "a"}, {"unknow3", "2.2.2.2", "b"}}));
    // Three views yield four warnings because the null one lacks both name and info. Its name
    // warning comes before its info warning, which shows that the number is taken before the view
    // is skipped.
    EXPECT_EQ(log.lines(), (std::vector<recording_log::line>{
                               warning("DNS列表数据 [view_name]为空"),
                               warning("DNS列表数据 [view_name]为空"),
                               warning("DNS列表数据 [info]为空"),
                               warning("DNS列表数据 [view_name]为空"),
                           }));

    dns_list second;
    ASSERT_EQ(read(R"({"status":"success","data":[{"info":[{"vip":"3.3.3.3"}]}]})", second, log,
                   unnamed_views),
              result_code::success);
    // Holds nothing from the first document: the counter is the state that carries over, while
    // entries go to whichever list was passed in.
    EXPECT_EQ(second, (dns_list{{"unknow4", "3.3.3.3", "unknow"}}));
}

TEST(read_dns_list_document, replaces_the_list_it_is_given) {
    // Starts with an entry whose view name and address are absent from the document, so a reader
    // that merged or appended would leave it visible in the result.
    dns_list out{{"kept", "9.9.9.9", "old"}};
    recording_log log;
    ASSERT_EQ(read(R"({"status":"success","data":[
                  {"view_name":"added","info":[{"vip":"2.2.2.2","uptime":"x"}]}]})",
                   out, log),
              result_code::success);
    EXPECT_EQ(out, (dns_list{{"added", "2.2.2.2", "x"}}));
}

// Null or missing members are tolerated with a warning or a result code, but a member of the wrong
// JSON type rejects the whole document. Unlike a successful read, which replaces the list, a throw
// must leave the caller's entries exactly as they were.
TEST(read_dns_list_document, wrong_types_throw_and_leave_the_list_untouched) {
    const struct {
        const char* document;
        // Matched as a substring, so a row may give just the telling part of the message.
        const char* message;
    } cases[] = {
        {R"([1,2])", "the list document is array, not an object"},
        {R"({"status":200})", "\"status\" is number, not a string"},
        {R"({"status":"success","data":{}})", "\"data\" is object, not an array"},
        {R"({"status":"success","data":"views"})", "\"data\" is string, not an array"},
        {R"({"status":"success","data":["v"]})", "an element of \"data\" is string"},
        {R"({"status":"success","data":[{"view_name":1,"info":[]}]})",
         "\"view_name\" is number, not a string"},
        {R"({"status":"success","data":[{"view_name":"a","info":{}}]})",
         "\"info\" is object, not an array"},
        {R"({"status":"success","data":[{"view_name":"a","info":[7]}]})",
         "an element of \"info\" is number"},
        {R"({"status":"success","data":[{"view_name":"a","info":[{"vip":8}]}]})",
         "\"vip\" is number, not a string"},
        {R"({"status":"success","data":[{"view_name":"a","info":[{"vip":"1.1.1.1","uptime":[]}]}]})",
         "\"uptime\" is array, not a string"},
        {R"({"status":"success","data":[{"view_name":"a","info":[{"vip":"1.1.1.1","tls_name":5}]}]})",
         "\"tls_name\" is number, not a string"},
        // A good view before the broken one must not reach the caller.
        {R"({"status":"success","data":[{"view_name":"good","info":[{"vip":"1.1.1.1"}]},
                                         {"view_name":"bad","info":[{"vip":true}]}]})",
         "\"vip\" is boolean"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.document);
        dns_list out{{"kept", "9.9.9.9", "old"}};
        const dns_list before = out;
        recording_log log;
        try {
            // The result is dropped because a normal return is itself the failure, reported on the
            // next line. The [1,2] row gets through parsing, as bare arrays do in the nesting
            // test, and is refused by the reading step.
            read(row.document, out, log);
            ADD_FAILURE() << "no error for a value of the wrong type";
        } catch (const dns_list_document_error& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << error.what();
            EXPECT_EQ(error.reason, list_failure::wrong_type);
        }
        // Placed after the try block so the list is compared whether or not the read threw.
        EXPECT_EQ(out, before);
    }
}

TEST(dns_list_document, refuses_deep_nesting_and_malformed_bodies) {
    // Gives balanced brackets, for example nested(2) is "[[]]", so the text is valid JSON at any
    // depth and a refusal can only be about nesting.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_NO_THROW(parse_dns_list_body(nested(dns_list_format::max_depth)));
    // One level over pins the exact limit. A million levels would be liable to exhaust the stack
    // of a parser that recursed once per level.
    for (const std::size_t depth : {dns_list_format::max_depth + 1, std::size_t{1'000'000}}) {
        SCOPED_TRACE(depth);
        try {
            parse_dns_list_body(nested(depth));
            ADD_FAILURE() << "deep nesting was taken";
        } catch (const dns_list_document_error& error) {
            // The number is written out here instead of being built from max_depth, so this text
            // and the limit have to stay in step.
            EXPECT_STREQ(error.what(), "the list body nests deeper than 64 levels");
            EXPECT_EQ(error.reason, list_failure::nests_too_deep);
        }
    }
    // Deep inside a real document, with its keys, as well as bare.
    const std::string deep_document = R"({"status":"success","data":[{"view_name":"a","info":[)" +
                                      nested(dns_list_format::max_depth) + "]}]}";
    // The envelope, the data array, the view and the info array already make four levels, so the
    // brackets reach max_depth + 4.
    EXPECT_THROW(parse_dns_list_body(deep_document), dns_list_document_error);
    // Brackets inside a string, escaped quotes among them, are no nesting.
    const std::string in_a_string = R"({"status":"success","data":[],"note":"\")" +
                                    nested(dns_list_format::max_depth + 1) + "\"}";
    // The note opens with an escaped quote. A depth count that took it for the end of the string
    // would see max_depth + 1 brackets as real nesting and refuse a valid document.
    EXPECT_NO_THROW(parse_dns_list_body(in_a_string));

    // A body of null with spaces round it is valid JSON, so parsing returns a null value instead
    // of throwing.
    EXPECT_TRUE(parse_dns_list_body(" null ").is_null());
    EXPECT_FALSE(parse_dns_list_body("{}").is_null());
    dns_list out;
    recording_log log;
    // A leading UTF-8 byte order mark is skipped, not treated as malformed text.
    EXPECT_EQ(read("\xEF\xBB\xBF{\"status\":\"success\",\"data\":[]}", out, log),
              result_code::success);

    // Each body breaks in its own way: markup, no text at all, a string cut short, text after the
    // closing brace, bytes that are not valid UTF-8 (C0 80 is an overlong form of NUL), and single
    // quotes.
    for (const char* body : {"<html></html>", "", "{\"status\":\"succ", "{} x",
                             "{\"status\":\"\xC0\x80\"}", "{'status':'success'}"}) {
        SCOPED_TRACE(body);
        try {
            parse_dns_list_body(body);
            ADD_FAILURE() << "a malformed body was taken";
        } catch (const dns_list_document_error& error) {
            EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos)
                << error.what();
            // The reason is checked apart from the wording, since it is what tells malformed text
            // from nests_too_deep and wrong_type.
            EXPECT_EQ(error.reason, list_failure::json_malformed);
        }
    }
}

} // namespace

namespace {

// The fuzz corpus, replayed: every input keeps the reader's promises.
TEST(dns_list_document, fuzz_corpus_keeps_the_readers_promises) {
    const auto corpus = std::filesystem::path(std::getenv("VANTORO_SOURCE_DIR")) / "fuzz" /
                        "corpus" / "dns_list_document";
    // Counted because a loop over an empty directory would otherwise pass without checking
    // anything.
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // Directory order is unspecified, so the file name is what identifies a failing input.
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode keeps the bytes as stored; text mode could translate line endings on some
        // platforms and change the input.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string body{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // Comparing the returned text instead of a flag puts what the check found into the failure
        // message.
        EXPECT_EQ(check_dns_list_document_input(body), "");
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no corpus at " << corpus;
}

} // namespace
