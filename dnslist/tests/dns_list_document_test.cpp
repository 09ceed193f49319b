#include "dnslist/dns_list_document.h"
#include "testing/recording_log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

recording_log::line warning(const char* text) {
    return {text, log_colour::warning};
}

struct read_case {
    const char* name;
    const char* document;
    result_code result;
    dns_list list;
    std::vector<recording_log::line> lines;
};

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
         {{"Google", {{"8.8.8.8", "99%"}, {"8.8.4.4", "98%"}}}, {"Quad9", {{"9.9.9.9", "97%"}}}},
         {}},
        {"two views of one name: the first wins whole",
         R"({"status":"success","data":[
              {"view_name":"v","info":[{"vip":"1.1.1.1","uptime":"a"}]},
              {"view_name":"v","info":[{"vip":"2.2.2.2","uptime":"b"}]}]})",
         result_code::success,
         {{"v", {{"1.1.1.1", "a"}}}},
         {}},
        {"one address twice in a view: the first uptime wins",
         R"({"status":"success","data":[{"view_name":"v","info":[
              {"vip":"1.1.1.1","uptime":"first"},{"vip":"1.1.1.1","uptime":"second"}]}]})",
         result_code::success,
         {{"v", {{"1.1.1.1", "first"}}}},
         {}},
        {"one address in two views is kept in both",
         R"({"status":"success","data":[
              {"view_name":"a","info":[{"vip":"1.1.1.1","uptime":"x"}]},
              {"view_name":"b","info":[{"vip":"1.1.1.1","uptime":"y"}]}]})",
         result_code::success,
         {{"a", {{"1.1.1.1", "x"}}}, {"b", {{"1.1.1.1", "y"}}}},
         {}},
        {"view without info is skipped",
         R"({"status":"success","data":[{"view_name":"a"},{"view_name":"b","info":null}]})",
         result_code::success,
         {},
         {warning("DNS列表数据 [info]为空"), warning("DNS列表数据 [info]为空")}},
        {"view with empty info stays",
         R"({"status":"success","data":[{"view_name":"a","info":[]}]})",
         result_code::success,
         {{"a", {}}},
         {}},
        {"resolver without uptime is kept as unknow",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"vip":"1.1.1.1"},{"vip":"1.0.0.1","uptime":null}]}]})",
         result_code::success,
         {{"a", {{"1.1.1.1", "unknow"}, {"1.0.0.1", "unknow"}}}},
         {warning("DNS列表数据 [uptime]为空"), warning("DNS列表数据 [uptime]为空")}},
        {"resolver without vip, and a null resolver, are skipped",
         R"({"status":"success","data":[{"view_name":"a","info":[
              {"uptime":"x"},null,{"vip":null},{"vip":"1.1.1.1","uptime":"y"}]}]})",
         result_code::success,
         {{"a", {{"1.1.1.1", "y"}}}},
         {warning("DNS列表数据 [vip]为空"), warning("DNS列表数据 [vip]为空"),
          warning("DNS列表数据 [vip]为空")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        recording_log log;
        dns_list out;
        EXPECT_EQ(read_dns_list_document(json::parse(row.document), out, log), row.result);
        EXPECT_EQ(out, row.list);
        EXPECT_EQ(log.lines(), row.lines);
    }
}

TEST(read_dns_list_document, numbers_unnamed_views_across_calls) {
    const std::uint32_t base = unnamed_view_counter.load();
    const auto name = [base](std::uint32_t n) { return "unknow" + std::to_string(base + n); };
    recording_log log;
    dns_list first;
    ASSERT_EQ(read_dns_list_document(json::parse(R"({"status":"success","data":[
                  {"info":[{"vip":"1.1.1.1","uptime":"a"}]},
                  null,
                  {"view_name":null,"info":[]}]})"),
                                     first, log),
              result_code::success);
    // The null view takes a number and is then skipped for its missing info.
    EXPECT_EQ(first, (dns_list{{name(1), {{"1.1.1.1", "a"}}}, {name(3), {}}}));
    EXPECT_EQ(log.lines(), (std::vector<recording_log::line>{
                               warning("DNS列表数据 [view_name]为空"),
                               warning("DNS列表数据 [view_name]为空"),
                               warning("DNS列表数据 [info]为空"),
                               warning("DNS列表数据 [view_name]为空"),
                           }));

    dns_list second;
    ASSERT_EQ(read_dns_list_document(json::parse(R"({"status":"success","data":[{"info":[]}]})"),
                                     second, log),
              result_code::success);
    EXPECT_EQ(second, (dns_list{{name(4), {}}}));
}

TEST(read_dns_list_document, adds_to_the_list_it_is_given_without_replacing) {
    dns_list out{{"kept", {{"9.9.9.9", "old"}}}};
    recording_log log;
    ASSERT_EQ(read_dns_list_document(json::parse(R"({"status":"success","data":[
                  {"view_name":"kept","info":[{"vip":"1.1.1.1","uptime":"new"}]},
                  {"view_name":"added","info":[{"vip":"2.2.2.2","uptime":"x"}]}]})"),
                                     out, log),
              result_code::success);
    EXPECT_EQ(out, (dns_list{{"kept", {{"9.9.9.9", "old"}}}, {"added", {{"2.2.2.2", "x"}}}}));
}

TEST(read_dns_list_document, wrong_types_throw_and_leave_the_list_untouched) {
    const struct {
        const char* document;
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
        // A good view before the broken one must not reach the caller.
        {R"({"status":"success","data":[{"view_name":"good","info":[{"vip":"1.1.1.1"}]},
                                         {"view_name":"bad","info":[{"vip":true}]}]})",
         "\"vip\" is boolean"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.document);
        dns_list out{{"kept", {{"9.9.9.9", "old"}}}};
        const dns_list before = out;
        recording_log log;
        try {
            read_dns_list_document(json::parse(row.document), out, log);
            ADD_FAILURE() << "no error for a value of the wrong type";
        } catch (const dns_list_document_error& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(out, before);
    }
}

TEST(parse_dns_list_body, bounds_nesting_and_takes_json_as_json) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_EQ(parse_dns_list_body(nested(max_list_body_depth)).dump(), nested(max_list_body_depth));
    EXPECT_THROW(parse_dns_list_body(nested(max_list_body_depth + 1)), dns_list_document_error);
    EXPECT_THROW(parse_dns_list_body(nested(1'000'000)), dns_list_document_error);
    // Brackets inside strings, escaped quotes included, are text.
    const std::string bracketed_text =
        "{\"status\":\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"}";
    EXPECT_EQ(parse_dns_list_body(bracketed_text)["status"].get<std::string>().size(), 401u);
    EXPECT_EQ(parse_dns_list_body("\xEF\xBB\xBF{\"status\":\"success\"}")["status"], "success");
    EXPECT_TRUE(parse_dns_list_body(" null ").is_null());
    EXPECT_THROW(parse_dns_list_body("<html></html>"), json::parse_error);
    EXPECT_THROW(parse_dns_list_body(""), json::parse_error);
    EXPECT_THROW(parse_dns_list_body("{\"status\":\"succ"), json::parse_error);
    EXPECT_THROW(parse_dns_list_body("{\"vip\":\"\xC0\x80\"}"), json::parse_error);
}

} // namespace
