#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_format.h"
#include "testing/list_service_process.h"
#include "testing/recording_log.h"
#include "testing/scripted_http_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A line to expect. With a `detail`, the line is the text followed by an error
// description in brackets that contains `detail` (the description comes from
// libcurl or the JSON library, whose exact wording is theirs).
struct expected_line {
    std::string text;
    std::uint32_t colour;
    std::string detail = {};
};

void expect_lines(const std::vector<recording_log::line>& actual,
                  const std::vector<expected_line>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(actual[i].text);
        EXPECT_EQ(actual[i].colour, expected[i].colour);
        if (expected[i].detail.empty()) {
            EXPECT_EQ(actual[i].text, expected[i].text);
        } else {
            EXPECT_TRUE(actual[i].text.starts_with(expected[i].text));
            EXPECT_TRUE(actual[i].text.ends_with("]"));
            EXPECT_NE(actual[i].text.find(expected[i].detail, expected[i].text.size()),
                      std::string::npos);
        }
    }
}

void use_list_host(const std::string& host) {
    ::setenv("VANTORO_LIST_HOST", host.c_str(), 1);
}

const expected_line requesting{"请求DNS列表...", log_colour::info};
const expected_line reading{"开始解析DNS列表数据...", log_colour::info};
expected_line network_failure(const std::string& detail) {
    return {"请求DNS列表发生异常-->[", log_colour::error, detail};
}
expected_line unreadable(const std::string& detail) {
    return {"解析DNS列表数据发生异常-->[", log_colour::error, detail};
}
expected_line status_line(int status) {
    return {"请求DNS列表 响应结果-->[" + std::to_string(status) + "]", log_colour::error};
}

const std::string small_document =
    R"({"status":"success","data":[{"view_name":"v","info":[{"vip":"1.1.1.1","uptime":"x"}]}]})";
const dns_list small_list{{"v", {{"1.1.1.1", "x"}}}};

std::string ok(const std::string& body, const std::string& type = "application/json") {
    return scripted_http_server::response(200, type, body);
}

struct exchange_case {
    const char* name;
    http_script script;
    result_code result;
    std::vector<expected_line> lines;
    dns_list list = {};
};

TEST(request_dns_list, turns_every_answer_into_its_code_and_lines) {
    const std::size_t cap = dns_list_format::max_body_bytes;
    const std::string at_cap = small_document + std::string(cap - small_document.size(), ' ');
    std::string million_entries = R"({"status":"success","data":[)";
    for (int i = 0; i < 1'000'000; ++i) {
        million_entries += "{},";
    }
    million_entries += "{}]}";

    const exchange_case cases[] = {
        {"404",
         {{scripted_http_server::response(404, "text/html", "<h1>no</h1>")}},
         result_code::dns_list_network_error,
         {requesting, status_line(404)}},
        {"500",
         {{scripted_http_server::response(500, "text/plain", "")}},
         result_code::dns_list_network_error,
         {requesting, status_line(500)}},
        {"redirect is not followed",
         {{scripted_http_server::response_head(301, "text/plain", "Location: /elsewhere\r\n")}},
         result_code::dns_list_network_error,
         {requesting, status_line(301)}},
        {"JSON under an HTML content type",
         {{ok(small_document, "text/html")}},
         result_code::success,
         {requesting, reading},
         small_list},
        {"JSON under a plain text content type",
         {{ok(small_document, "text/plain")}},
         result_code::success,
         {requesting, reading},
         small_list},
        {"body exactly at the cap",
         {{ok(at_cap)}},
         result_code::success,
         {requesting, reading},
         small_list},
        {"HTML body",
         {{ok("<html><body>hello</body></html>", "text/html")}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("parse error")}},
        {"empty body",
         {{ok("")}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("parse error")}},
        {"null", {{ok("null")}}, result_code::dns_list_network_error, {requesting}},
        {"body stops half-way",
         {{scripted_http_server::response_head(200, "application/json",
                                               "Content-Length: 1000\r\n") +
           small_document.substr(0, 30)}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("bytes remaining")}},
        {"body over the cap",
         {{ok(at_cap + " ")}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("longer than 1048576 bytes")}},
        {"endless body",
         {{scripted_http_server::response_head(200, "application/json"), std::string(65536, '[')},
          0ms,
          true},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("longer than 1048576 bytes")}},
        {"a million entries",
         {{ok(million_entries)}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("longer than 1048576 bytes")}},
        {"deep nesting",
         {{ok(std::string(cap / 2, '[') + std::string(cap / 2, ']'))}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable("deeper than 64 levels")}},
        {"status given as a number",
         {{ok(R"({"status":1,"data":[]})")}},
         result_code::dns_list_data_abnormal,
         {requesting, reading, unreadable("\"status\" is number")}},
        {"resolver given as a string",
         {{ok(R"({"status":"success","data":[{"info":["x"]}]})")}},
         result_code::dns_list_data_abnormal,
         {requesting,
          reading,
          {"DNS列表数据 [view_name]为空", log_colour::warning},
          unreadable("an element of \"info\" is string")}},
        {"status missing",
         {{ok(R"({"data":[]})")}},
         result_code::dns_data_format_invalid,
         {requesting, reading}},
        {"refusal",
         {{ok(R"({"status":"busy","data":[]})")}},
         result_code::dns_data_request_refused,
         {requesting, reading, {"DNS列表数据 状态码-->[busy]", log_colour::error}}},
        {"data missing",
         {{ok(R"({"status":"success"})")}},
         result_code::no_valid_dns_data,
         {requesting, reading}},
        {"missing uptime is a warning",
         {{ok(R"({"status":"success","data":[{"view_name":"v","info":[{"vip":"1.1.1.1"}]}]})")}},
         result_code::success,
         {requesting, reading, {"DNS列表数据 [uptime]为空", log_colour::warning}},
         {{"v", {{"1.1.1.1", "unknow"}}}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_http_server server(row.script);
        use_list_host(server.host());
        recording_log log;
        dns_list out;
        EXPECT_EQ(dns_list_client().request_dns_list(out, log), row.result);
        expect_lines(log.lines(), row.lines);
        EXPECT_EQ(out, row.list);
        EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /Api/getLdns HTTP/1.1"});
    }
}

TEST(request_dns_list, a_silent_or_trickling_service_costs_only_the_time_out) {
    const struct {
        const char* name;
        http_script script;
        result_code result;
        expected_line failure;
    } cases[] = {
        {"never answers",
         {{}, 0ms, false, true},
         result_code::dns_list_network_error,
         network_failure("timed out")},
        // The status line came, but running out of time is still the
        // network's fault, not the document's.
        {"answers the status, then trickles the body",
         {{scripted_http_server::response_head(200, "application/json"), " "}, 50ms, true},
         result_code::dns_list_network_error,
         network_failure("timed out")},
        // The refusal is what the service said; the silence after it changes
        // nothing.
        {"refuses with a status, then falls silent",
         {{scripted_http_server::response_head(404, "text/html")}, 0ms, false, true},
         result_code::dns_list_network_error,
         status_line(404)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_http_server server(row.script);
        use_list_host(server.host());
        recording_log log;
        dns_list out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dns_list_client(400ms).request_dns_list(out, log), row.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        expect_lines(log.lines(), {requesting, row.failure});
        EXPECT_TRUE(out.empty());
    }
}

TEST(request_dns_list, an_unreachable_service_is_a_network_error_then_a_retry_reaches_it) {
    refusing_port nothing_listens;
    use_list_host(nothing_listens.host());
    recording_log log;
    dns_list out;
    EXPECT_EQ(dns_list_client().request_dns_list(out, log), result_code::dns_list_network_error);
    expect_lines(log.lines(), {requesting, network_failure("Failed to connect to 127.0.0.1")});
    EXPECT_TRUE(out.empty());

    // Nothing of the failed attempt is kept: the next call reads the host anew.
    list_service_process service;
    use_list_host(service.host());
    log.clear();
    EXPECT_EQ(dns_list_client().request_dns_list(out, log), result_code::success);
    expect_lines(log.lines(), {requesting, reading});
    EXPECT_EQ(out.at("Cloudflare").at("1.1.1.1"), "99.9%");
}

} // namespace
