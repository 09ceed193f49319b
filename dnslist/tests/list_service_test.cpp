#include "dnslist/dns_list_client.h"
#include "dnslist/http_get.h"
#include "testing/list_service_process.h"
#include "testing/recording_log.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path shipped_list() {
    return std::filesystem::path(std::getenv("VANTORO_SOURCE_DIR")) / "data" / "dns_list.json";
}

// A file in a folder of the test's own, removed with it.
class temporary_file {
public:
    explicit temporary_file(const std::string& contents) {
        char pattern[] = "/tmp/vantoro-listd-test-XXXXXX";
        folder = ::mkdtemp(pattern);
        path = folder / "list.json";
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~temporary_file() { std::filesystem::remove_all(folder); }
    std::string name() const { return path.string(); }

private:
    std::filesystem::path folder;
    std::filesystem::path path;
};

http_get_outcome get(const std::string& host, const std::string& path) {
    return http_get("http://" + host + path, {5s, dns_list_client::max_body_bytes});
}

TEST(vantoro_listd, serves_the_shipped_list_and_nothing_else) {
    list_service_process service;
    const http_get_outcome answer = get(service.host(), "/Api/getLdns");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.body, read_file(shipped_list()));

    for (const char* path : {"/", "/Api", "/Api/getLdns/more", "/api/getldns", "/getLdns"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(service.host(), path).status, 404);
    }
}

TEST(vantoro_listd, serves_a_file_named_on_its_command_line) {
    temporary_file list(R"({"status":"success","data":[{"view_name":"lab","info":[
        {"vip":"127.0.0.2","uptime":"lab"},{"vip":"127.0.0.3"}]}]})");
    list_service_process service({list.name()});
    ::setenv("VANTORO_LIST_HOST", service.host().c_str(), 1);
    recording_log log;
    dns_list out;
    ASSERT_EQ(dns_list_client().request_dns_list(out, log), result_code::success);
    EXPECT_EQ(out, (dns_list{{"lab", {{"127.0.0.2", "lab"}, {"127.0.0.3", "unknow"}}}}));
}

TEST(vantoro_listd, refuses_to_start_on_a_file_that_is_not_a_list_document) {
    const std::string too_large =
        R"({"status":"success","data":[]})" + std::string(dns_list_client::max_body_bytes, ' ');
    const struct {
        const char* name;
        std::string contents;
        const char* problem;
    } cases[] = {
        {"empty file", "", "parse error"},
        {"not JSON", "<html></html>", "parse error"},
        {"null", "null", "the document is null"},
        {"status missing", R"({"data":[]})", "\"status\" is missing or null"},
        {"refusal", R"({"status":"down","data":[]})", "DNS列表数据 状态码-->[down]"},
        {"data missing", R"({"status":"success"})", "\"data\" is missing or null"},
        {"wrong type", R"({"status":"success","data":[{"view_name":"a","info":[{"vip":1}]}]})",
         "\"vip\" is number"},
        {"deep nesting", std::string(100, '[') + std::string(100, ']'), "deeper than 64"},
        {"larger than a client reads", too_large, "longer than the 1048576 bytes"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        temporary_file list(row.contents);
        child_process listd({list_service_program(), list.name(), "--listen", "127.0.0.1:0"});
        const auto status = listd.wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
        const std::string errors = listd.error_output();
        EXPECT_NE(errors.find(list.name() + " is not a list document"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(row.problem), std::string::npos) << errors;
    }
}

TEST(vantoro_listd, rejects_bad_arguments) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--listen", "127.0.0.1"}, "is not an ADDRESS:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "is not an ADDRESS:PORT"},
        {{"--listen", "::1:80"}, "is not an ADDRESS:PORT"},
        {{"/nonexistent/list.json", "--listen", "127.0.0.1:0"}, "cannot open it"},
        {{"--port", "1"}, "usage: vantoro-listd"},
        {{"a.json", "b.json"}, "usage: vantoro-listd"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> argv{list_service_program()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        child_process listd(argv);
        const auto status = listd.wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
        EXPECT_NE(listd.error_output().find(row.message), std::string::npos)
            << listd.error_output();
    }
}

// A TCP connection to a loopback port that sends nothing.
class idle_connection {
public:
    explicit idle_connection(const std::string& host) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port =
            htons(static_cast<std::uint16_t>(std::stoi(host.substr(host.rfind(':') + 1))));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~idle_connection() { ::close(fd); }
    bool connected = false;

private:
    int fd = -1;
};

TEST(vantoro_listd, stops_cleanly_on_a_stop_signal) {
    for (const bool idle_client : {false, true}) {
        for (const int signal_number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(idle_client ? "idle client, " : "") +
                         strsignal(signal_number));
            list_service_process service;
            EXPECT_EQ(get(service.host(), "/Api/getLdns").status, 200);
            std::optional<idle_connection> idle;
            if (idle_client) {
                idle.emplace(service.host());
                ASSERT_TRUE(idle->connected);
            }
            service.process().send_signal(signal_number);
            const auto status = service.process().wait(4s);
            ASSERT_TRUE(status.has_value());
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        }
    }
}

} // namespace
