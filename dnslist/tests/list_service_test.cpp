#include "dnslist/dns_list_client.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/http_get.h"
#include "dnslist/listd/list_document_file.h"
#include "testing/cjk_text.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/recording_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The list's address and authorities as vantoro-cli would read them from
// this process's environment, which the test has set.
list_source source_from_environment() {
    const auto read = settings_from_environment();
    return {read.list_service_url, read.list_service_ca_file};
}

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
    ASSERT_EQ(dns_list_client(source_from_environment()).request_dns_list(out, log),
              result_code::success);
    EXPECT_EQ(out, (dns_list{{"lab", "127.0.0.2", "lab"}, {"lab", "127.0.0.3", "unknow"}}));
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
        {"refusal", R"({"status":"down","data":[]})", "\"status\" is \"down\", not \"success\""},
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

// The service speaks English to whoever starts it, the reader's warnings too,
// with no catalogue to find.
TEST(list_document_file, words_the_readers_warnings_in_english) {
    temporary_file list(R"({"status":"success","data":[{"info":[
        {"vip":"1.0.0.1","tls_name":"*.dns.test"},{"uptime":"x"}]}]})");
    const list_document_file file = load_list_document_file(list.name());
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(file.warnings,
              "a view has no \"view_name\"; the client names it unknow1, unknow2, ...\n"
              "a resolver has no \"uptime\"\n"
              "the \"tls_name\" of resolver \"1.0.0.1\" is refused (the name holds the wildcard "
              "'*'); the client offers it over plain DNS only\n"
              "a resolver has no \"vip\"; the client leaves it out\n");
    EXPECT_FALSE(has_cjk(file.warnings)) << file.warnings;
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
        // Read, a device would give a stream without end.
        {{"/dev/zero", "--listen", "127.0.0.1:0"},
         "/dev/zero is not a list document: it is not a regular file"},
        {{"/tmp", "--listen", "127.0.0.1:0"},
         "/tmp is not a list document: it is not a regular file"},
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
            switch (receive(limit, received)) {
            case arrival::data:
                break;
            case arrival::closed:
                return received;
            case arrival::timed_out:
                return std::nullopt;
            }
        }
    }

    // True once the peer has ended the connection, waiting up to `wait`.
    bool ended_by_peer(std::chrono::milliseconds wait) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) {
            return false;
        }
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // Reads until `stream` holds one whole answer framed by Content-Length
    // (with its body unless `head_only`); nullopt at `limit`.
    std::optional<std::string> read_answer(std::chrono::steady_clock::time_point limit,
                                           bool head_only = false) {
        for (;;) {
            const std::size_t head_end = pending.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const std::size_t field = pending.find("Content-Length: ");
                const std::size_t length =
                    head_only || field == std::string::npos || field > head_end
                        ? 0
                        : std::stoul(pending.substr(field + 16));
                if (pending.size() >= head_end + 4 + length) {
                    std::string answer = pending.substr(0, head_end + 4 + length);
                    pending.erase(0, answer.size());
                    return answer;
                }
            }
            if (receive(limit, pending) != arrival::data) {
                return std::nullopt;
            }
        }
    }

private:
    enum class arrival { data, closed, timed_out };

    // Waits until `limit` for bytes and appends what came to `into`.
    arrival receive(std::chrono::steady_clock::time_point limit, std::string& into) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return arrival::timed_out;
        }
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return arrival::closed;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        return arrival::data;
    }

    int fd = -1;
    std::string pending;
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
// closes, also when more requests follow it on the wire. Status 0: closed
// without an answer.
TEST(vantoro_listd, answers_a_last_or_broken_request_and_closes) {
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        // The HTTP library ends a connection whose first line is no request
        // line without a word.
        {"not HTTP", "hello\r\n\r\n", 0},
        {"unknown version", "GET /Api/getLdns HTTP/2.0\r\nHost: a\r\n\r\n", 505},
        {"a body", "POST /Api/getLdns HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", 501},
        {"a chunked body",
         "POST /Api/getLdns HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         501},
        {"head too long",
         "GET /Api/getLdns HTTP/1.1\r\nHost: a\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", 431},
        {"other method", "DELETE /Api/getLdns HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
         405},
        {"HTTP/1.0 without keep-alive", "GET /Api/getLdns HTTP/1.0\r\n\r\nGET / HTTP/1.0\r\n\r\n",
         200},
        {"Connection: close among other tokens",
         "GET /Api/getLdns HTTP/1.1\r\nHost: a\r\nConnection: TE, Close\r\n\r\n"
         "GET / HTTP/1.1\r\nHost: a\r\n\r\n",
         200},
        {"HTTP/1.1 without Host", "GET /Api/getLdns HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", 400},
        {"two Host fields",
         "GET /Api/getLdns HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n",
         400},
    };
    list_service_process service;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        stream_client client(service.host());
        ASSERT_TRUE(client.send(row.request));
        const auto stream = client.read_until_closed(std::chrono::steady_clock::now() + 10s);
        ASSERT_TRUE(stream.has_value()) << "the server kept the connection open";
        const auto responses = split_responses(*stream, {});
        ASSERT_EQ(responses.size(), row.status == 0 ? 0u : 1u) << *stream;
        if (row.status != 0) {
            EXPECT_EQ(responses[0].status, row.status);
        }
    }
}

// Request forms that RFC 9112 asks a server to take, each answered with the
// list at once.
TEST(vantoro_listd, answers_every_form_of_request_a_client_may_send) {
    const std::string list = read_file(shipped_list());
    const struct {
        const char* name;
        const char* request;
    } cases[] = {
        {"bare LF line ends", "GET /Api/getLdns HTTP/1.1\nHost: a\nConnection: close\n\n"},
        {"absolute form",
         "GET http://a/Api/getLdns HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"},
        {"absolute form, scheme in capitals",
         "GET HTTP://a:8053/Api/getLdns?x=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"},
        {"an empty line first",
         "\r\nGET /Api/getLdns HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"},
        {"HTTP/1.0 without Host", "GET /Api/getLdns HTTP/1.0\r\n\r\n"},
    };
    list_service_process service;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        stream_client client(service.host());
        ASSERT_TRUE(client.send(row.request));
        const auto stream = client.read_until_closed(std::chrono::steady_clock::now() + 3s);
        ASSERT_TRUE(stream.has_value()) << "no answer and no close within 3 s";
        const auto responses = split_responses(*stream, {});
        ASSERT_EQ(responses.size(), 1u) << *stream;
        EXPECT_EQ(responses[0].status, 200);
        EXPECT_EQ(responses[0].body, list);
    }
}

TEST(vantoro_listd, keeps_an_http_1_0_keep_alive_connection_open_and_says_so) {
    list_service_process service;
    stream_client client(service.host());
    const std::string request = "GET /Api/getLdns HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(client.send(request));
        // Without "Connection: keep-alive" in the answer an HTTP/1.0 client
        // waits for the end of the connection.
        const auto answer = client.read_answer(std::chrono::steady_clock::now() + 2s);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 ")) << *answer;
        std::string lower = *answer;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(lower.find("\r\nconnection: keep-alive\r\n"), std::string::npos) << *answer;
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

// vantoro-listd started by a shell that first lowers the limit on open
// descriptors to `limit`, as a small system or a careful unit might.
class limited_list_service {
public:
    explicit limited_list_service(int limit)
        : child({"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                 list_service_program(), "--listen", "127.0.0.1:0"}) {
        const auto line = child.read_output_line(10s);
        const std::size_t start = line ? line->find("://") : std::string::npos;
        const std::size_t end = line ? line->rfind("/Api/getLdns") : std::string::npos;
        if (start == std::string::npos || end == std::string::npos || end < start) {
            throw std::runtime_error("vantoro-listd did not start: " + child.error_output());
        }
        served_host = line->substr(start + 3, end - start - 3);
    }
    ~limited_list_service() {
        child.send_signal(SIGTERM);
        child.wait(5s);
    }
    const std::string& host() const { return served_host; }

private:
    child_process child;
    std::string served_host;
};

// More idle connections than the service has room for, held open and never
// used: the ones that waited longest make way, and a client still gets in at
// once, long before any idle one would have timed out.
TEST(vantoro_listd, a_client_gets_in_while_more_idle_connections_are_held_than_fit) {
    constexpr int descriptor_limit = 256;
    constexpr int idle_count = 300;
    limited_list_service service(descriptor_limit);
    std::vector<std::unique_ptr<stream_client>> idle;
    for (int i = 0; i < idle_count; ++i) {
        idle.push_back(std::make_unique<stream_client>(service.host()));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto started = std::chrono::steady_clock::now();
        const http_get_outcome answer = http_get("http://" + service.host() + "/Api/getLdns",
                                                 {2s, dns_list_format::max_body_bytes});
        EXPECT_EQ(answer.status, 200) << answer.error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }
    // The oldest made way first.
    EXPECT_TRUE(idle.front()->ended_by_peer(2s));
    int ended = 0;
    for (auto& client : idle) {
        ended += client->ended_by_peer(0ms) ? 1 : 0;
    }
    EXPECT_GE(ended, idle_count - descriptor_limit);
}

TEST(vantoro_listd, a_stop_during_start_up_is_never_lost) {
    char pattern[] = "/tmp/vantoro-listd-test-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    const std::filesystem::path fifo = folder / "key.pem";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The key file is a FIFO nobody writes to: reading it would wait for ever.
    child_process listd({list_service_program(), "--listen", "127.0.0.1:0", "--tls-cert",
                         fifo.string(), "--tls-key", fifo.string()});
    std::this_thread::sleep_for(100ms);
    listd.send_signal(SIGTERM);
    const auto status = listd.wait(5s);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(status.has_value()) << "still running 5 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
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
