#include "dnslist/curl_options.h"
#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/list_service_url.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/network_namespace.h"
#include "testing/recording_log.h"
#include "testing/scripted_http_server.h"
#include "words/event_words.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The list's address and authorities as vantoro-cli would read them from
// this process's environment, which the test has set.
list_source source_from_environment() {
    const auto read = settings_from_environment();
    return {read.list_service_url, read.list_service_ca_file};
}

using namespace std::chrono_literals;

// A line to expect, and the event behind it. A failure's line names the
// catalogue's reason; the raw words of libcurl, OpenSSL, the JSON library or
// the C library, whose exact wording is theirs, stay out of it and travel in
// the event's detail, which must contain `detail`.
struct expected_line {
    std::string text;
    std::uint32_t colour;
    std::string detail = {};
    list_failure reason = list_failure::none;
};

void expect_lines(const recording_log& log, const std::vector<expected_line>& expected) {
    const auto actual = log.lines();
    const auto events = log.events();
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(actual[i].text);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].colour, expected[i].colour);
        const auto& event = std::get<list_event>(events[i].what);
        EXPECT_EQ(event.reason, expected[i].reason);
        if (!expected[i].detail.empty()) {
            EXPECT_NE(event.detail.find(expected[i].detail), std::string::npos) << event.detail;
            EXPECT_EQ(actual[i].text.find(expected[i].detail), std::string::npos);
        }
    }
}

// The seed's words for a reason, as the line's brackets hold them.
std::string seed_reason(list_failure reason) {
    return words::reason_text(words::catalogue::seed(), reason);
}

// Overwrites an earlier value and leaves the new one in place after the test, so a test that uses
// this helper must call it again for each server it starts.
void use_list_host(const std::string& host) {
    ::setenv("VANTORO_LIST_HOST", host.c_str(), 1);
}

const expected_line requesting{"请求DNS列表...", log_colour::info};
const expected_line reading{"开始解析DNS列表数据...", log_colour::info};
expected_line network_failure(list_failure reason, const std::string& detail) {
    return {"请求DNS列表发生异常-->[" + seed_reason(reason) + "]", log_colour::error, detail,
            reason};
}
expected_line unreadable(list_failure reason, const std::string& detail) {
    return {"解析DNS列表数据发生异常-->[" + seed_reason(reason) + "]", log_colour::error, detail,
            reason};
}
expected_line status_line(int status) {
    return {"请求DNS列表 响应结果-->[" + std::to_string(status) + "]",
            log_colour::error,
            {},
            list_failure::bad_status};
}

const std::string small_document =
    R"({"status":"success","data":[{"view_name":"v","info":[{"vip":"1.1.1.1","uptime":"x"}]}]})";
const dns_list small_list{{"v", "1.1.1.1", "x"}};

// The uptime the list gives an address in a view, or "(absent)".
std::string uptime_in(const dns_list& list, const std::string& view, const std::string& address) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const dns_entry& entry) {
        return entry.view == view && entry.address == address;
    });
    return found != list.end() ? found->uptime : "(absent)";
}

std::string ok(const std::string& body, const std::string& type = "application/json") {
    return scripted_http_server::response(200, type, body);
}

// `list` is empty by default, so a row that expects a failure also checks that nothing was put
// into the caller's list.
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
         result_code::dns_data_request_refused,
         {requesting, status_line(404)}},
        {"500",
         {{scripted_http_server::response(500, "text/plain", "")}},
         result_code::dns_data_request_refused,
         {requesting, status_line(500)}},
        {"redirect is not followed",
         {{scripted_http_server::response_head(301, "text/plain", "Location: /elsewhere\r\n")}},
         result_code::dns_data_request_refused,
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
         {requesting, unreadable(list_failure::json_malformed, "parse error")}},
        {"empty body",
         {{ok("")}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::json_malformed, "parse error")}},
        {"null", {{ok("null")}}, result_code::no_valid_dns_data, {requesting}},
        {"connection closed without an answer",
         {{}},
         result_code::dns_list_network_error,
         {requesting, network_failure(list_failure::connection_broken, "Empty reply")}},
        {"no HTTP at all",
         {{"hello\r\n\r\n"}},
         result_code::dns_list_network_error,
         {requesting, network_failure(list_failure::bad_reply, "HTTP/0.9")}},
        {"body stops half-way",
         {{scripted_http_server::response_head(200, "application/json",
                                               "Content-Length: 1000\r\n") +
           small_document.substr(0, 30)}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::body_cut_short, "bytes remaining")}},
        {"body over the cap",
         {{ok(at_cap + " ")}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::body_too_large, "longer than 1048576 bytes")}},
        {"endless body",
         {{scripted_http_server::response_head(200, "application/json"), std::string(65536, '[')},
          0ms,
          true},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::body_too_large, "longer than 1048576 bytes")}},
        {"a million entries",
         {{ok(million_entries)}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::body_too_large, "longer than 1048576 bytes")}},
        {"deep nesting",
         {{ok(std::string(cap / 2, '[') + std::string(cap / 2, ']'))}},
         result_code::dns_list_data_abnormal,
         {requesting, unreadable(list_failure::nests_too_deep, "deeper than 64 levels")}},
        {"status given as a number",
         {{ok(R"({"status":1,"data":[]})")}},
         result_code::dns_list_data_abnormal,
         {requesting, reading, unreadable(list_failure::wrong_type, "\"status\" is number")}},
        {"resolver given as a string",
         {{ok(R"({"status":"success","data":[{"info":["x"]}]})")}},
         result_code::dns_list_data_abnormal,
         {requesting,
          reading,
          {"DNS列表数据 [view_name]为空", log_colour::warning},
          unreadable(list_failure::wrong_type, "an element of \"info\" is string")}},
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
         {{"v", "1.1.1.1", "unknow"}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_http_server server(row.script);
        use_list_host(server.host());
        recording_log log;
        dns_list out;
        EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
                  row.result);
        expect_lines(log, row.lines);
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
         network_failure(list_failure::timed_out, "timed out")},
        // The status line came, but running out of time is still the
        // network's fault, not the document's.
        {"answers the status, then trickles the body",
         {{scripted_http_server::response_head(200, "application/json"), " "}, 50ms, true},
         result_code::dns_list_network_error,
         network_failure(list_failure::timed_out, "timed out")},
        // The refusal is what the service said; the silence after it changes
        // nothing.
        {"refuses with a status, then falls silent",
         {{scripted_http_server::response_head(404, "text/html")}, 0ms, false, true},
         result_code::dns_data_request_refused,
         status_line(404)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_http_server server(row.script);
        use_list_host(server.host());
        recording_log log;
        dns_list out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dns_list_client(source_from_environment(), 400ms).request_dns_list(out, log),
                  row.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        expect_lines(log, {requesting, row.failure});
        EXPECT_TRUE(out.empty());
    }
}

TEST(request_dns_list, an_unreachable_service_is_a_network_error_then_a_retry_reaches_it) {
    refusing_port nothing_listens;
    use_list_host(nothing_listens.host());
    recording_log log;
    dns_list out;
    EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
              result_code::dns_list_network_error);
    expect_lines(log, {requesting,
                       {"请求DNS列表发生异常-->[无法连接到DNS列表服务]", log_colour::error,
                        "Failed to connect to 127.0.0.1", list_failure::cannot_connect}});
    EXPECT_TRUE(out.empty());

    // Nothing of the failed attempt is kept: the next call reads the host anew.
    list_service_process service;
    use_list_host(service.host());
    log.clear();
    EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
              result_code::success);
    expect_lines(log, {requesting, reading});
    EXPECT_EQ(uptime_in(out, "Cloudflare", "1.1.1.1"), "99.9%");
}

// Environment variables set for one test and put back as they were.
class scoped_environment {
public:
    // Takes the pairs in order, and a name may occur twice: the later pair then decides the value
    // in force during the test.
    explicit scoped_environment(
        std::vector<std::pair<std::string, std::optional<std::string>>> values) {
        for (auto& [name, value] : values) {
            // The pointer leads into the environment itself, which `set` is about to change, so
            // the old value is copied into a string first.
            const char* old = ::getenv(name.c_str());
            // An unset variable is kept as `nullopt`, apart from one that is set to an empty
            // string.
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~scoped_environment() {
        for (const auto& [name, value] : saved) {
            set(name, value);
        }
    }
    // The destructor writes to the environment, so a copy would write a second time. Deleting the
    // copy also leaves the class without a move.
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

private:
    // `nullopt` removes the variable, whereas an empty string sets it to an empty value.
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The list address and every proxy variable libcurl reads, cleared, with
// `overrides` on top.
scoped_environment
list_environment(std::vector<std::pair<std::string, std::optional<std::string>>> overrides) {
    // Starts with every listed name set to `nullopt`, so settings of the user's shell cannot steer
    // a request away from the test's server.
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    // `HTTP_PROXY` in capitals is not listed because libcurl reads only the lower-case form of
    // that one.
    for (const char* name :
         {"VANTORO_LIST_URL", "VANTORO_LIST_HOST", "VANTORO_LIST_CA", "http_proxy", "HTTPS_PROXY",
          "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
        values.emplace_back(name, std::nullopt);
    }
    // The overrides must come after the cleared names, since the pairs are applied in order;
    // placed first, they would be unset again.
    values.insert(values.end(), overrides.begin(), overrides.end());
    // The object can be returned although it can be neither copied nor moved, because a returned
    // temporary is built directly in the caller's variable.
    return scoped_environment(std::move(values));
}

const expected_line stopping{"请求DNS列表已停止", log_colour::warning, {}, list_failure::stopped};

expected_line address_refused(const std::string& shown, list_failure reason,
                              const std::string& detail) {
    return {"DNS列表服务地址无效-->[" + shown + ": " + seed_reason(reason) + "]", log_colour::error,
            detail, reason};
}
expected_line ca_file_refused(const std::string& path, list_failure reason,
                              const std::string& detail) {
    return {"DNS列表服务CA文件无效-->[" + path + ": " + seed_reason(reason) + "]",
            log_colour::error, detail, reason};
}

TEST(request_dns_list, a_stop_before_the_call_sends_nothing) {
    scripted_http_server server({{ok(small_document)}});
    const auto environment = list_environment({{"VANTORO_LIST_HOST", server.host()}});
    stop_signal stop;
    stop.request();
    recording_log log;
    dns_list out;
    EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log, &stop),
              result_code::stopped);
    expect_lines(log, {stopping});
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(server.connections_seen(), 0u);
}

TEST(request_dns_list, a_stop_during_the_exchange_ends_it_at_once) {
    const struct {
        const char* name;
        http_script script;
        // How long the exchange runs before the stop.
        std::chrono::milliseconds before_stop;
    } cases[] = {
        {"silent service", {{}, 0ms, false, true}, 100ms},
        {"status sent, body trickling",
         {{scripted_http_server::response_head(200, "application/json"), " "}, 20ms, true},
         300ms},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_http_server server(row.script);
        const auto environment = list_environment({{"VANTORO_LIST_HOST", server.host()}});
        stop_signal stop;
        std::chrono::steady_clock::time_point stopped_at;
        std::thread stopper([&] {
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (server.connections_seen() == 0 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(row.before_stop);
            stopped_at = std::chrono::steady_clock::now();
            stop.request();
        });
        recording_log log;
        dns_list out;
        // The time-out is far longer than the test may take.
        const result_code result =
            dns_list_client(source_from_environment(), 60s).request_dns_list(out, log, &stop);
        const auto returned_at = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_EQ(result, result_code::stopped);
        // Generous for a loaded machine; the benchmark measures the real figure.
        EXPECT_LT(returned_at - stopped_at, 3s);
        expect_lines(log, {requesting, stopping});
        EXPECT_TRUE(out.empty());
    }
}

// One parse by libcurl: an address that libcurl would read otherwise than it
// is written is refused, as is any address outside the plain form, and no
// connection is made.
TEST(request_dns_list, a_bad_address_setting_is_refused_before_any_connection) {
    scripted_http_server server({{ok(small_document)}});
    const std::string port = std::to_string(server.port());
    const std::string path = "/Api/getLdns";
    const struct {
        const char* variable;
        std::string value;
        std::string shown;
        list_failure reason;
        // libcurl's parse in English, kept as the detail.
        std::string detail;
    } cases[] = {
        {"VANTORO_LIST_HOST", "127.1:" + port, "http://127.1:" + port + path,
         list_failure::address_ipv4,
         "the host is not a valid IPv4 address (libcurl reads it as 127.0.0.1)"},
        {"VANTORO_LIST_HOST", "0x7f.0.0.1:" + port, "http://0x7f.0.0.1:" + port + path,
         list_failure::address_ipv4, "the host is not a valid IPv4 address"},
        {"VANTORO_LIST_HOST", "127.0.0.1:0" + port, "http://127.0.0.1:0" + port + path,
         list_failure::address_port, "the port is not a number from 1 to 65535"},
        {"VANTORO_LIST_HOST", "me@127.0.0.1:" + port, "http://***@127.0.0.1:" + port + path,
         list_failure::address_credentials, "must not carry a user name or password"},
        {"VANTORO_LIST_HOST", "127.0.0.1:" + port + "?", "http://127.0.0.1:" + port + "?" + path,
         list_failure::address_query, "must not carry a query or a fragment"},
        {"VANTORO_LIST_URL", "http:/127.0.0.1:" + port + path, "http:/127.0.0.1:" + port + path,
         list_failure::address_no_scheme, "the address does not start with http:// or https://"},
        {"VANTORO_LIST_URL", "http:///127.0.0.1:" + port + path, "http:///127.0.0.1:" + port + path,
         list_failure::address_not_plain, "the host is not written plainly"},
        {"VANTORO_LIST_URL", "http://127.0.0.1:" + port + "/x/.." + path,
         "http://127.0.0.1:" + port + "/x/.." + path, list_failure::address_not_plain,
         "the path is not written plainly (libcurl reads it as /Api/getLdns)"},
        {"VANTORO_LIST_URL", "http://127.0.0.1:" + port + path + "#",
         "http://127.0.0.1:" + port + path + "#", list_failure::address_not_plain,
         "the path is not written plainly"},
        {"VANTORO_LIST_URL", "http://[fe80::1%25lo]:" + port + path,
         "http://[fe80::1%25lo]:" + port + path, list_failure::address_ipv6,
         "the host in brackets is not a valid IPv6"},
        {"VANTORO_LIST_URL", "http://[::1]:" + port + ":1" + path,
         "http://[::1]:" + port + ":1" + path, list_failure::address_port,
         "the port is not a number"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        const auto environment = list_environment({{row.variable, row.value}});
        recording_log log;
        dns_list out;
        EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
                  result_code::setting_invalid);
        expect_lines(log, {requesting, address_refused(row.shown, row.reason, row.detail)});
    }
    EXPECT_EQ(server.connections_seen(), 0u);
}

TEST(request_dns_list, an_unusable_ca_file_is_a_setting_error_found_before_sending) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantoro-ca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string missing = (folder / "missing.pem").string();
    const std::string fifo = (folder / "fifo.pem").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string not_pem = (folder / "not.pem").string();
    std::ofstream(not_pem) << "not a certificate\n";

    const struct {
        std::string ca_file;
        list_failure reason;
        std::string detail;
    } cases[] = {
        {missing, list_failure::ca_file_unopenable, "No such file or directory"},
        {folder.string(), list_failure::ca_file_not_regular, ""},
        // Read by OpenSSL, it would hold the request up for good.
        {fifo, list_failure::ca_file_not_regular, ""},
        {not_pem, list_failure::ca_file_no_certificate, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ca_file);
        scripted_http_server server({{ok(small_document)}});
        const auto environment =
            list_environment({{"VANTORO_LIST_URL", "https://" + server.host() + "/Api/getLdns"},
                              {"VANTORO_LIST_CA", row.ca_file}});
        recording_log log;
        dns_list out;
        EXPECT_EQ(dns_list_client(source_from_environment(), 10s).request_dns_list(out, log),
                  result_code::setting_invalid);
        expect_lines(log, {requesting, ca_file_refused(row.ca_file, row.reason, row.detail)});
        EXPECT_EQ(server.connections_seen(), 0u);
    }

    // A plain HTTP address has no use for the file, so it does not fail on it.
    scripted_http_server plain({{ok(small_document)}});
    const auto environment =
        list_environment({{"VANTORO_LIST_HOST", plain.host()}, {"VANTORO_LIST_CA", missing}});
    recording_log log;
    dns_list out;
    EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
              result_code::success);
    EXPECT_EQ(out, small_list);
    std::filesystem::remove_all(folder);
}

// Differs from `small_document` in view and address, so the list that comes back tells which of
// the two servers answered.
const std::string proxy_document =
    R"({"status":"success","data":[{"view_name":"proxy","info":[{"vip":"9.9.9.9","uptime":"x"}]}]})";

TEST(request_dns_list, a_loopback_service_is_never_reached_through_a_proxy) {
    for (const char* variable : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        for (const char* host : {"127.0.0.1", "localhost"}) {
            SCOPED_TRACE(std::string(variable) + " with " + host);
            // The proxy would hand out resolvers of its own choosing.
            scripted_http_server proxy({{ok(proxy_document)}});
            scripted_http_server service({{ok(small_document)}});
            const auto environment = list_environment(
                {{"VANTORO_LIST_HOST", std::string(host) + ":" + std::to_string(service.port())},
                 {variable, "http://" + proxy.host()}});
            recording_log log;
            dns_list out;
            EXPECT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
                      result_code::success);
            EXPECT_EQ(out, small_list);
            EXPECT_EQ(proxy.connections_seen(), 0u);
        }
    }
}

// libcurl writes an IPv6 address in its shortest form; the longer form of the
// same address is not a rewrite.
TEST(list_service_url, takes_an_ipv6_address_in_any_of_its_forms) {
    for (const char* url : {"http://[0:0:0:0:0:0:0:1]:8053/Api/getLdns",
                            "http://[::FFFF:127.0.0.1]/Api/getLdns", "http://[2001:DB8::1]/"}) {
        SCOPED_TRACE(url);
        const list_service_url_check check = parse_list_service_url(url);
        EXPECT_TRUE(check.url.has_value()) << check.problem;
    }
}

TEST(list_service_url, tells_loopback_hosts_from_others) {
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1/", true},
        {"http://127.255.10.9:8053/", true},
        {"http://[::1]/", true},
        {"http://localhost/", true},
        {"http://LocalHost:80/", true},
        {"http://[::ffff:127.0.0.2]/", true},
        {"http://128.0.0.1/", false},
        {"http://10.127.0.1/", false},
        {"http://[::2]/", false},
        {"http://localhost.example/", false},
        {"http://lists.example.com/", false},
        {"http://127.example/", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        const list_service_url_check check = parse_list_service_url(row.url);
        // Has to be fatal, since the next line reads through `check.url`, which holds nothing when
        // the address was refused.
        ASSERT_TRUE(check.url.has_value()) << check.problem;
        EXPECT_EQ(check.url->loopback(), row.loopback);
    }
}

// A remote service is asked through the user's proxy. The test runs in a
// network namespace of its own, so that a request that wrongly went direct
// could reach nothing beyond it.
TEST(request_dns_list, a_remote_service_is_reached_through_the_users_proxy) {
    result_code result = result_code::success;
    dns_list out;
    std::vector<std::string> proxied;
    std::string skipped;
    std::thread isolated([&] {
        skipped = enter_private_network_namespace();
        if (!skipped.empty()) {
            return;
        }
        scripted_http_server proxy({{ok(proxy_document)}});
        const auto environment =
            list_environment({{"VANTORO_LIST_URL", "http://lists.example.test/Api/getLdns"},
                              {"http_proxy", "http://" + proxy.host()}});
        recording_log log;
        result = dns_list_client(source_from_environment(), 10s).request_dns_list(out, log);
        proxied = proxy.request_lines();
    });
    isolated.join();
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
    EXPECT_EQ(result, result_code::success);
    EXPECT_EQ(out, (dns_list{{"proxy", "9.9.9.9", "x"}}));
    EXPECT_EQ(proxied,
              std::vector<std::string>{"GET http://lists.example.test/Api/getLdns HTTP/1.1"});
}

// Inside a namespace of its own the machine's resolvers cannot be reached,
// so no name resolves: the line says so, and libcurl's words stay in the
// detail.
TEST(request_dns_list, a_name_that_does_not_resolve_is_a_network_error_that_says_so) {
    result_code result = result_code::success;
    std::vector<progress_event> events;
    std::vector<recording_log::line> lines;
    std::string skipped;
    std::thread isolated([&] {
        skipped = enter_private_network_namespace();
        if (!skipped.empty()) {
            return;
        }
        const auto environment =
            list_environment({{"VANTORO_LIST_URL", "http://lists.example.test/Api/getLdns"}});
        recording_log log;
        dns_list out;
        result = dns_list_client(source_from_environment(), 10s).request_dns_list(out, log);
        events = log.events();
        lines = log.lines();
    });
    isolated.join();
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
    EXPECT_EQ(result, result_code::dns_list_network_error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "请求DNS列表发生异常-->[无法解析DNS列表服务的主机名]");
    ASSERT_EQ(events.size(), 2u);
    const auto& failure = std::get<list_event>(events[1].what);
    EXPECT_EQ(failure.reason, list_failure::cannot_resolve);
    EXPECT_NE(failure.detail.find("lists.example.test"), std::string::npos) << failure.detail;
}

TEST(curl_options, keeps_the_first_refusal_by_name) {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    // The wrapper below works on this raw handle, so the test cannot go on without one.
    ASSERT_TRUE(curl);
    curl_options options(curl.get());
    EXPECT_TRUE(options.set(VANTORO_CURLOPT(CURLOPT_TIMEOUT_MS), 1000L));
    EXPECT_EQ(options.refusal(), "");
    EXPECT_FALSE(options.set(VANTORO_CURLOPT(CURLOPT_PROTOCOLS_STR), "no-such-protocol"));
    // Once one is refused, the set-up has failed: later options change nothing.
    EXPECT_FALSE(options.set(VANTORO_CURLOPT(CURLOPT_TIMEOUT_MS), 1000L));
    // After a second option was turned away the text still names the first. The reason is taken
    // from `curl_easy_strerror`, so the test does not depend on libcurl's wording.
    EXPECT_EQ(options.refusal(), std::string("CURLOPT_PROTOCOLS_STR: ") +
                                     curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
}

} // namespace

namespace {

// Only a service reached with no name lookup at all is one that no DNS
// setting can help reach: an address literal or localhost, fetched directly.
// The settings are read from each row's environment.
TEST(dns_list_client, tells_a_service_reached_without_dns) {
    const struct {
        std::map<std::string, std::string> environment;
        const char* expected;
    } cases[] = {
        {{}, "127.0.0.1"}, // the built-in host
        {{{"VANTORO_LIST_HOST", "192.0.2.10:8053"}}, "192.0.2.10"},
        {{{"VANTORO_LIST_URL", "https://[2001:db8::7]/Api/getLdns"}}, "2001:db8::7"},
        {{{"VANTORO_LIST_HOST", "lists.example.com"}}, ""},
        // libcurl answers localhost itself.
        {{{"VANTORO_LIST_URL", "http://localhost:8053/Api/getLdns"}}, "localhost"},
        {{{"VANTORO_LIST_HOST", "Lists.LocalHost:8053"}}, "Lists.LocalHost"},
        {{{"VANTORO_LIST_HOST", "localhost.example"}}, ""},
        // A proxy may be named: finding it takes DNS. Loopback never uses one.
        {{{"VANTORO_LIST_HOST", "192.0.2.10"}, {"http_proxy", "http://proxy.example:3128"}}, ""},
        {{{"VANTORO_LIST_URL", "https://192.0.2.10/"}, {"HTTPS_PROXY", "http://proxy.example"}},
         ""},
        {{{"VANTORO_LIST_HOST", "192.0.2.10"}, {"HTTPS_PROXY", "http://proxy.example"}},
         "192.0.2.10"},
        {{{"VANTORO_LIST_HOST", "192.0.2.10"}, {"ALL_PROXY", "socks5://proxy.example"}}, ""},
        {{{"all_proxy", "socks5://proxy.example"}}, "127.0.0.1"},
        // An address the client refuses is not judged here: the download says why.
        {{{"VANTORO_LIST_URL", "ftp://192.0.2.10/"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        const auto read = settings::read([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found != c.environment.end() ? found->second.c_str() : nullptr;
        });
        const dns_list_client client(
            {read.list_service_url, read.list_service_ca_file, read.proxies});
        EXPECT_EQ(client.address_reached_without_dns(), c.expected);
    }
}

} // namespace
