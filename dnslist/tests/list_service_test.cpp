#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/http_get.h"
#include "testing/list_service_process.h"
#include "testing/recording_log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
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
    return http_get("http://" + host + path, {5s, dns_list_format::max_body_bytes});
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
        R"({"status":"success","data":[]})" + std::string(dns_list_format::max_body_bytes, ' ');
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

// A client connection to a loopback port that writes what the test says, if
// anything, and reads whatever comes back.
class stream_client {
public:
    explicit stream_client(const std::string& host) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port =
            htons(static_cast<std::uint16_t>(std::stoi(host.substr(host.rfind(':') + 1))));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to " + host);
        }
    }
    ~stream_client() { ::close(fd); }
    stream_client(const stream_client&) = delete;
    stream_client& operator=(const stream_client&) = delete;

    // False once the peer no longer takes data.
    bool send(const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads until the peer closes; nullopt when it is still open at `limit`.
    std::optional<std::string> read_until_closed(std::chrono::steady_clock::time_point limit) {
        std::string received;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            pollfd readable{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[65536];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fd = -1;
};

struct parsed_response {
    int status = 0;
    std::string body;
};

// Splits a byte stream into HTTP answers framed by Content-Length; the answers
// to HEAD requests (flagged in order) carry no body.
std::vector<parsed_response> split_responses(const std::string& stream,
                                             const std::vector<bool>& head_only) {
    std::vector<parsed_response> responses;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t head_end = stream.find("\r\n\r\n", at);
        if (head_end == std::string::npos || stream.compare(at, 9, "HTTP/1.1 ") != 0) {
            ADD_FAILURE() << "not an answer at byte " << at << ": " << stream.substr(at, 80);
            break;
        }
        const std::string head = stream.substr(at, head_end - at);
        parsed_response response;
        response.status = std::stoi(head.substr(9, 3));
        const std::size_t length_field = head.find("Content-Length: ");
        const std::size_t length =
            length_field == std::string::npos ? 0 : std::stoul(head.substr(length_field + 16));
        at = head_end + 4;
        if (responses.size() >= head_only.size() || !head_only[responses.size()]) {
            response.body = stream.substr(at, length);
            at += length;
        }
        responses.push_back(response);
    }
    return responses;
}

TEST(vantoro_listd, answers_pipelined_requests_in_order) {
    list_service_process service;
    const std::string list = read_file(shipped_list());
    stream_client client(service.host());
    // All four in one write: the server sees them queued behind each other.
    ASSERT_TRUE(
        client.send("GET /Api/getLdns HTTP/1.1\r\nHost: a\r\n\r\n"
                    "GET /nothing HTTP/1.1\r\nHost: a\r\n\r\n"
                    "HEAD /Api/getLdns HTTP/1.1\r\nHost: a\r\n\r\n"
                    "GET /Api/getLdns?again HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"
                    "GET /after/close HTTP/1.1\r\n\r\n"));
    const auto stream = client.read_until_closed(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(stream.has_value()) << "the server kept the connection open";
    const auto responses = split_responses(*stream, {false, false, true, false});
    ASSERT_EQ(responses.size(), 4u) << *stream;
    EXPECT_EQ(responses[0].status, 200);
    EXPECT_EQ(responses[0].body, list);
    EXPECT_EQ(responses[1].status, 404);
    EXPECT_EQ(responses[2].status, 200);
    EXPECT_EQ(responses[2].body, "");
    EXPECT_EQ(responses[3].status, 200);
    EXPECT_EQ(responses[3].body, list);
}

// Each request here is the last of its connection: the service answers it and
// closes, also when more requests follow it on the wire.
TEST(vantoro_listd, answers_a_last_or_broken_request_and_closes) {
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"not HTTP", "hello\r\n\r\n", 400},
        {"unknown version", "GET /Api/getLdns HTTP/2.0\r\n\r\n", 505},
        {"a body", "POST /Api/getLdns HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 501},
        {"head too long", "GET /Api/getLdns HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
         431},
        {"other method", "DELETE /Api/getLdns HTTP/1.1\r\nConnection: close\r\n\r\n", 405},
        {"HTTP/1.0 without keep-alive", "GET /Api/getLdns HTTP/1.0\r\n\r\nGET / HTTP/1.0\r\n\r\n",
         200},
        {"Connection: close among other tokens",
         "GET /Api/getLdns HTTP/1.1\r\nConnection: TE, Close\r\n\r\nGET / HTTP/1.1\r\n\r\n", 200},
    };
    list_service_process service;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        stream_client client(service.host());
        ASSERT_TRUE(client.send(row.request));
        const auto stream = client.read_until_closed(std::chrono::steady_clock::now() + 10s);
        ASSERT_TRUE(stream.has_value()) << "the server kept the connection open";
        const auto responses = split_responses(*stream, {});
        ASSERT_EQ(responses.size(), 1u) << *stream;
        EXPECT_EQ(responses[0].status, row.status);
    }
}

TEST(vantoro_listd, slow_clients_neither_starve_others_nor_stay_for_ever) {
    list_service_process service;
    // More than a worker pool of a few threads per core, each trickling one
    // header line a second and never finishing its request head.
    constexpr int slow_count = 16;
    std::vector<std::unique_ptr<stream_client>> slow;
    for (int i = 0; i < slow_count; ++i) {
        slow.push_back(std::make_unique<stream_client>(service.host()));
        ASSERT_TRUE(slow.back()->send("GET /Api/getLdns HTTP/1.1\r\n"));
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (auto& client : slow) {
                client->send("X-Line-" + std::to_string(line) + ": slow\r\n");
            }
            for (int i = 0; i < 20 && !done; ++i) {
                std::this_thread::sleep_for(50ms);
            }
        }
    });

    // Meanwhile an ordinary request is answered, in far less than the time
    // the slow heads are allowed.
    const http_get_outcome answer = http_get("http://" + service.host() + "/Api/getLdns",
                                             {3s, dns_list_format::max_body_bytes});
    EXPECT_EQ(answer.status, 200) << answer.error;

    // And each slow client is dropped once its head has taken too long.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    int closed = 0;
    for (auto& client : slow) {
        closed += client->read_until_closed(limit).has_value() ? 1 : 0;
    }
    done = true;
    trickle.join();
    EXPECT_EQ(closed, slow_count);
}

TEST(vantoro_listd, stops_cleanly_on_a_stop_signal) {
    for (const bool idle_client : {false, true}) {
        for (const int signal_number : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(idle_client ? "idle client, " : "") +
                         strsignal(signal_number));
            list_service_process service;
            EXPECT_EQ(get(service.host(), "/Api/getLdns").status, 200);
            std::optional<stream_client> idle; // connects, then sends nothing
            if (idle_client) {
                idle.emplace(service.host());
            }
            service.process().send_signal(signal_number);
            const auto status = service.process().wait(4s);
            ASSERT_TRUE(status.has_value());
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        }
    }
}

} // namespace
