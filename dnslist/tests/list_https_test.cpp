#include "dnslist/dns_list_client.h"
#include "dnslist/list_service_url.h"
#include "testing/child_process.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/recording_log.h"
#include "testing/scripted_http_server.h"
#include "testing/test_certificates.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

const std::string requesting = "请求DNS列表...";
const std::string reading = "开始解析DNS列表数据...";
const std::string valid_list =
    R"({"status":"success","data":[{"view_name":"v","info":[{"vip":"127.0.0.2","uptime":"x"}]}]})";

// The environment of one request, put back as it was afterwards.
class list_environment {
public:
    list_environment(const std::string& url, const std::optional<std::string>& ca_file) {
        ::setenv("VANTORO_LIST_URL", url.c_str(), 1);
        if (ca_file) {
            ::setenv("VANTORO_LIST_CA", ca_file->c_str(), 1);
        } else {
            ::unsetenv("VANTORO_LIST_CA");
        }
    }
    ~list_environment() {
        ::unsetenv("VANTORO_LIST_URL");
        ::unsetenv("VANTORO_LIST_CA");
    }
};

// The uptime the list gives an address in a view, or "(absent)".
std::string uptime_in(const dns_list& list, const std::string& view, const std::string& address) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const dns_entry& entry) {
        return entry.view == view && entry.address == address;
    });
    return found != list.end() ? found->uptime : "(absent)";
}

struct request_outcome {
    result_code result;
    std::vector<recording_log::line> lines;
    dns_list list;
    std::vector<progress_event> events;
};

request_outcome request(const std::string& url, const std::optional<std::string>& ca_file,
                        std::chrono::milliseconds timeout = 10s) {
    list_environment environment(url, ca_file);
    recording_log log;
    dns_list out;
    const result_code result =
        dns_list_client(source_from_environment(), timeout).request_dns_list(out, log);
    return {result, log.lines(), out, log.events()};
}

std::string https_url(const std::string& host) {
    return "https://" + host + "/Api/getLdns";
}

std::vector<std::string> listd_tls_args(const certificate_files& files) {
    return {"--tls-cert", files.certificate, "--tls-key", files.key};
}

// One suite-wide authority: making keys costs each test otherwise.
class list_over_https : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new test_certificates(); }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }
    static test_certificates* certificates;
};
test_certificates* list_over_https::certificates = nullptr;

TEST_F(list_over_https, reads_the_list_from_a_service_with_a_trusted_certificate) {
    list_service_process service(listd_tls_args(certificates->good()));
    const request_outcome outcome = request(https_url(service.host()), certificates->authority());
    ASSERT_EQ(outcome.result, result_code::success) << ::testing::PrintToString(outcome.lines);
    ASSERT_EQ(outcome.lines.size(), 2u);
    EXPECT_EQ(outcome.lines[0].text, requesting);
    EXPECT_EQ(outcome.lines[1].text, reading);
    EXPECT_EQ(uptime_in(outcome.list, "Cloudflare", "1.1.1.1"), "99.9%");
}

TEST_F(list_over_https, refuses_every_certificate_it_cannot_trust) {
    const std::string missing_ca = (certificates->directory() / "missing.pem").string();
    const struct {
        const char* name;
        certificate_files served;
        std::optional<std::string> ca_file;
        // The error line: it names the check that refused, not libcurl's
        // words, which go into the event's detail.
        std::string line;
        list_failure reason;
        result_code result = result_code::dns_list_certificate_refused;
    } cases[] = {
        {"self-signed", certificates->self_signed(), certificates->authority(),
         "DNS列表服务证书被拒绝-->[证书不受信任]", list_failure::certificate_untrusted},
        {"issued for another name", certificates->wrong_name(), certificates->authority(),
         "DNS列表服务证书被拒绝-->[证书不是为该名称签发的]", list_failure::certificate_wrong_name},
        {"expired", certificates->expired(), certificates->authority(),
         "DNS列表服务证书被拒绝-->[证书已过期]", list_failure::certificate_expired},
        {"not yet valid", certificates->not_yet_valid(), certificates->authority(),
         "DNS列表服务证书被拒绝-->[证书尚未生效]", list_failure::certificate_not_yet_valid},
        // Without VANTORO_LIST_CA only the system's authorities count, and
        // they never signed the test's own.
        {"private authority not named", certificates->good(), std::nullopt,
         "DNS列表服务证书被拒绝-->[证书不受信任]", list_failure::certificate_untrusted},
        {"authority file missing", certificates->good(), missing_ca,
         "DNS列表服务CA文件无效-->[" + missing_ca + ": CA文件无法打开]",
         list_failure::ca_file_unopenable, result_code::setting_invalid},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        list_service_process service(listd_tls_args(row.served));
        const request_outcome outcome = request(https_url(service.host()), row.ca_file);
        EXPECT_EQ(outcome.result, row.result);
        ASSERT_EQ(outcome.lines.size(), 2u) << ::testing::PrintToString(outcome.lines);
        EXPECT_EQ(outcome.lines[0].text, requesting);
        EXPECT_EQ(outcome.lines[1].text, row.line);
        EXPECT_EQ(outcome.lines[1].colour, log_colour::error);
        ASSERT_EQ(outcome.events.size(), 2u);
        const auto& failure = std::get<list_event>(outcome.events[1].what);
        EXPECT_EQ(failure.reason, row.reason);
        // libcurl's own words are kept for --verbose.
        EXPECT_NE(failure.detail, "");
        EXPECT_TRUE(outcome.list.empty());
    }
}

TEST_F(list_over_https, an_https_address_never_falls_back_to_plain_http) {
    // The plain service waits for a request head that never comes.
    list_service_process plain;
    const request_outcome outcome = request(https_url(plain.host()), certificates->authority(), 1s);
    EXPECT_EQ(outcome.result, result_code::dns_list_network_error);
    ASSERT_EQ(outcome.lines.size(), 2u);
    EXPECT_TRUE(outcome.lines[1].text.starts_with("请求DNS列表发生异常-->["))
        << outcome.lines[1].text;
    EXPECT_TRUE(outcome.list.empty());
}

// openssl's own test server answering every request with a file that holds a
// whole HTTP answer: here, a redirect to plain HTTP.
class redirecting_https_server {
public:
    redirecting_https_server(const certificate_files& files, const std::string& location)
        : folder(std::filesystem::path(files.certificate).parent_path() / "redirect") {
        std::filesystem::create_directories(folder / "Api");
        std::ofstream(folder / "Api" / "getLdns", std::ios::binary)
            << "HTTP/1.0 301 Moved Permanently\r\nLocation: " << location
            << "\r\nContent-Length: 0\r\n\r\n";
        server = std::make_unique<child_process>(
            std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string(),
                                     openssl_program, "s_server", "-HTTP", "-accept", "127.0.0.1:0",
                                     "-cert", files.certificate, "-key", files.key});
        // "ACCEPT 127.0.0.1:PORT" once it listens.
        for (auto line = server->read_output_line(10s); line;
             line = server->read_output_line(10s)) {
            if (line->starts_with("ACCEPT 127.0.0.1:")) {
                served_host = line->substr(std::string("ACCEPT ").size());
                return;
            }
        }
        throw std::runtime_error("openssl s_server did not start: " + server->error_output());
    }
    ~redirecting_https_server() { std::filesystem::remove_all(folder); }
    const std::string& host() const { return served_host; }

private:
    std::filesystem::path folder;
    std::unique_ptr<child_process> server;
    std::string served_host;
};

TEST_F(list_over_https, a_redirect_to_plain_http_is_not_followed) {
    scripted_http_server plain(
        {{scripted_http_server::response(200, "application/json", valid_list)}});
    redirecting_https_server redirecting(certificates->good(),
                                         "http://" + plain.host() + "/Api/getLdns");
    const request_outcome outcome =
        request(https_url(redirecting.host()), certificates->authority());
    EXPECT_EQ(outcome.result, result_code::dns_data_request_refused);
    ASSERT_EQ(outcome.lines.size(), 2u) << ::testing::PrintToString(outcome.lines);
    EXPECT_EQ(outcome.lines[1].text, "请求DNS列表 响应结果-->[301]");
    EXPECT_TRUE(outcome.list.empty());
    EXPECT_TRUE(plain.request_lines().empty());
}

TEST_F(list_over_https, listd_answers_curl_that_trusts_its_authority) {
    list_service_process service(listd_tls_args(certificates->good()));
    child_process curl({"/usr/bin/curl", "--silent", "--show-error", "--cacert",
                        certificates->authority(), https_url(service.host())});
    std::string body;
    for (auto line = curl.read_output_line(10s); line; line = curl.read_output_line(10s)) {
        body += *line + "\n";
    }
    const auto status = curl.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << curl.error_output();
    std::ifstream shipped(std::filesystem::path(std::getenv("VANTORO_SOURCE_DIR")) / "data" /
                          "dns_list.json");
    const std::string expected{std::istreambuf_iterator<char>(shipped),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(body, expected);
}

TEST_F(list_over_https, listd_answers_pipelined_requests_over_tls_in_order) {
    list_service_process service(listd_tls_args(certificates->good()));
    // s_client sends the three requests at once and prints whatever comes
    // back until the service closes the connection after the last.
    const std::string requests =
        "GET /Api/getLdns HTTP/1.1\\r\\nHost: a\\r\\n\\r\\n"
        "GET /nothing HTTP/1.1\\r\\nHost: a\\r\\n\\r\\n"
        "GET /Api/getLdns HTTP/1.1\\r\\nHost: a\\r\\nConnection: close\\r\\n\\r\\n";
    child_process client({"/bin/sh", "-c",
                          "printf \"$0\" | exec \"$1\" s_client -quiet -ign_eof -CAfile \"$2\" "
                          "-connect \"$3\"",
                          requests, openssl_program, certificates->authority(), service.host()});
    std::vector<std::string> status_lines;
    for (auto line = client.read_output_line(10s); line; line = client.read_output_line(10s)) {
        if (line->starts_with("HTTP/1.1 ")) {
            status_lines.push_back(line->substr(0, 12));
        }
    }
    const auto status = client.wait(10s);
    ASSERT_TRUE(status.has_value()) << "the service kept the connection open";
    EXPECT_EQ(status_lines,
              (std::vector<std::string>{"HTTP/1.1 200", "HTTP/1.1 404", "HTTP/1.1 200"}))
        << client.error_output();
}

// Runs openssl with `arguments` and waits for it; true when it succeeded.
bool run_openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{openssl_program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_process openssl(argv);
    const auto status = openssl.wait(30s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST_F(list_over_https, listd_refuses_files_it_cannot_serve_https_with) {
    const auto good = certificates->good();
    const auto other = certificates->self_signed();
    const std::filesystem::path folder = certificates->directory();
    const std::string encrypted_pkcs8 = (folder / "encrypted-pkcs8.pem").string();
    const std::string encrypted_legacy = (folder / "encrypted-legacy.pem").string();
    ASSERT_TRUE(run_openssl({"pkcs8", "-topk8", "-in", good.key, "-out", encrypted_pkcs8,
                             "-passout", "pass:secret", "-v2", "aes-256-cbc"}));
    ASSERT_TRUE(run_openssl({"pkey", "-in", good.key, "-out", encrypted_legacy, "-aes256",
                             "-passout", "pass:secret", "-traditional"}));
    const std::string fifo = (folder / "fifo.pem").string();
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"certificate without key", {"--tls-cert", good.certificate}, "usage: vantoro-listd"},
        {"key without certificate", {"--tls-key", good.key}, "usage: vantoro-listd"},
        {"empty file names", {"--tls-cert", "", "--tls-key", ""}, "both need a file name"},
        {"empty key name",
         {"--tls-cert=" + good.certificate, "--tls-key="},
         "both need a file name"},
        {"missing certificate",
         {"--tls-cert", "/nonexistent.pem", "--tls-key", good.key},
         "cannot use the certificate /nonexistent.pem: cannot open it"},
        {"certificate is not a certificate",
         {"--tls-cert", good.key, "--tls-key", good.key},
         "cannot use the certificate"},
        {"key is not a key",
         {"--tls-cert", good.certificate, "--tls-key", good.certificate},
         "cannot use the key"},
        {"key of another certificate",
         {"--tls-cert", good.certificate, "--tls-key", other.key},
         "does not belong to the certificate"},
        {"encrypted key (PKCS #8)",
         {"--tls-cert", good.certificate, "--tls-key", encrypted_pkcs8},
         "it is encrypted"},
        {"encrypted key (traditional)",
         {"--tls-cert", good.certificate, "--tls-key", encrypted_legacy},
         "it is encrypted"},
        {"key is a FIFO",
         {"--tls-cert", good.certificate, "--tls-key", fifo},
         "it is not a regular file"},
        {"certificate is a device",
         {"--tls-cert", "/dev/zero", "--tls-key", good.key},
         "it is not a regular file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> argv{list_service_program(), "--listen", "127.0.0.1:0"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        child_process listd(argv);
        const auto status = listd.wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
        EXPECT_NE(listd.error_output().find(row.message), std::string::npos)
            << listd.error_output();
    }
}

TEST_F(list_over_https, listd_speaks_tls_1_2_and_later_only) {
    list_service_process service(listd_tls_args(certificates->good()));
    const struct {
        const char* version;
        bool accepted;
    } cases[] = {{"-tls1", false}, {"-tls1_1", false}, {"-tls1_2", true}, {"-tls1_3", true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.version);
        // Security level 0 lets openssl offer the old versions at all.
        child_process client({"/bin/sh", "-c", "exec \"$0\" s_client \"$@\" </dev/null",
                              openssl_program, row.version, "-cipher", "DEFAULT@SECLEVEL=0",
                              "-CAfile", certificates->authority(), "-connect", service.host()});
        const auto status = client.wait(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(WIFEXITED(*status) && WEXITSTATUS(*status) == 0, row.accepted)
            << client.error_output();
    }
}

TEST(list_service_url, the_whole_address_replaces_the_host_setting) {
    refusing_port nothing_listens;
    ::setenv("VANTORO_LIST_HOST", nothing_listens.host().c_str(), 1);
    scripted_http_server served(
        {{scripted_http_server::response(200, "application/json", valid_list)}});
    const request_outcome outcome =
        request("http://" + served.host() + "/lists/today.json", std::nullopt);
    EXPECT_EQ(outcome.result, result_code::success);
    EXPECT_EQ(outcome.list, (dns_list{{"v", "127.0.0.2", "x"}}));
    EXPECT_EQ(served.request_lines(), std::vector<std::string>{"GET /lists/today.json HTTP/1.1"});
    ::unsetenv("VANTORO_LIST_HOST");
}

TEST(list_service_url, a_malformed_address_is_reported_and_nothing_is_sent) {
    scripted_http_server served(
        {{scripted_http_server::response(200, "application/json", valid_list)}});
    const std::string port = std::to_string(served.port());
    const struct {
        std::string url;
        // How the address shows in the log: never with its password.
        std::string shown;
    } cases[] = {
        {"ftp://127.0.0.1:" + port + "/Api/getLdns", "ftp://127.0.0.1:" + port + "/Api/getLdns"},
        {"127.0.0.1:" + port + "/Api/getLdns", "127.0.0.1:" + port + "/Api/getLdns"},
        {"http://user:secret@127.0.0.1:" + port + "/Api/getLdns",
         "http://***@127.0.0.1:" + port + "/Api/getLdns"},
        {"https://user:p@ss@127.0.0.1:" + port + "/a@b", "https://***@127.0.0.1:" + port + "/a@b"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        const request_outcome outcome = request(row.url, std::nullopt);
        EXPECT_EQ(outcome.result, result_code::setting_invalid);
        ASSERT_EQ(outcome.lines.size(), 2u);
        EXPECT_EQ(outcome.lines[0].text, requesting);
        EXPECT_TRUE(outcome.lines[1].text.starts_with("DNS列表服务地址无效-->[" + row.shown + ": "))
            << outcome.lines[1].text;
    }
    EXPECT_TRUE(served.request_lines().empty());
}

TEST(list_service_url, accepts_only_plain_addresses_of_http_and_https) {
    const struct {
        const char* text;
        // The normalised address, or the start of the problem when refused.
        const char* expected;
        bool accepted;
    } cases[] = {
        {"https://lists.example.com/Api/getLdns", "https://lists.example.com/Api/getLdns", true},
        {"HTTPS://Lists.Example.com:8443/a/b", "https://Lists.Example.com:8443/a/b", true},
        {"http://127.0.0.1:8053", "http://127.0.0.1:8053/", true},
        {"https://[::1]:8443/x", "https://[::1]:8443/x", true},
        {"https://host/%7Euser/list", "https://host/%7Euser/list", true},
        {"", "the address does not start with", false},
        {"lists.example.com/Api/getLdns", "the address does not start with", false},
        {"ftp://lists.example.com/", "the scheme must be http or https", false},
        {"file:///etc/passwd", "the scheme must be http or https", false},
        {"https://", "the address has no host", false},
        {"https://:443/", "the address has no host", false},
        {"https://user@host/", "the address must not carry a user name", false},
        {"https://trusted.example@evil.example/", "the address must not carry a user name", false},
        {"https://host:0/", "the port is not a number", false},
        {"https://host:65536/", "the port is not a number", false},
        {"https://host:/", "the port is not a number", false},
        {"https://host:80a/", "the port is not a number", false},
        {"https://host:000443/", "the port is not a number", false},
        {"https://host/a b", "the address holds a space", false},
        {"https://host/a\nb", "the address holds a space", false},
        {"https://h\xc3\xb3st/", "the address holds a space", false},
        {"https://host/list?token=1", "the address must not carry a query", false},
        {"https://host/list#part", "the address must not carry a query", false},
        {"https://host?x", "the address must not carry a query", false},
        {"https://[::1/", "the host in brackets", false},
        {"https://[lists]/", "the host in brackets", false},
        {"https://::1/", "the port is not a number", false},
        {"https://ho_st/", "the host name may hold only", false},
        {"https://a..b/", "the host name has an empty label", false},
        {"https://-host/", "a label of the host name starts or ends", false},
        {"https://999.1.1.1/", "the host is not a valid IPv4 address", false},
        {"https://10.1/", "the host is not a valid IPv4 address", false},
        {"https://host/%zz", "the path holds a character", false},
        {"https://host/a\\b", "the path holds a character", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const list_service_url_check check = parse_list_service_url(row.text);
        ASSERT_EQ(check.url.has_value(), row.accepted) << check.problem;
        if (row.accepted) {
            EXPECT_EQ(check.url->text(), row.expected);
        } else {
            EXPECT_TRUE(check.problem.starts_with(row.expected)) << check.problem;
        }
    }
}

} // namespace
