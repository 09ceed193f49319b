#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a scripted_http_server writes on each connection, after it has read the
// request head.
struct http_script {
    // Written in order, each after `gap`.
    std::vector<std::string> chunks;
    std::chrono::milliseconds gap{0};
    // Keep writing the last chunk (after `gap` each time) until the peer leaves.
    bool repeat_last = false;
    // After the chunks, keep the connection open in silence until the peer
    // leaves, instead of closing it.
    bool hold_open = false;
};

// A raw HTTP server on 127.0.0.1 and an ephemeral port that plays a fixed
// script, well-formed or not: broken bodies, endless bodies, trickles and
// silence that a real server library would not produce. Connections are served
// one after another on one thread; the destructor ends them all.
class scripted_http_server {
public:
    explicit scripted_http_server(http_script script);
    ~scripted_http_server();
    scripted_http_server(const scripted_http_server&) = delete;
    scripted_http_server& operator=(const scripted_http_server&) = delete;

    std::uint16_t port() const { return bound_port; }
    // "127.0.0.1:PORT", the form of a list service host setting.
    std::string host() const;
    // The request line of every connection served so far, e.g.
    // "GET /Api/getLdns HTTP/1.1".
    std::vector<std::string> request_lines() const;
    // How many connections have reached the server so far, whether or not
    // they sent a request; one waiting to be accepted counts too.
    std::size_t connections_seen() const;

    // A complete answer with Content-Length and "Connection: close".
    static std::string response(int status, const std::string& content_type,
                                const std::string& body);
    // Only the head of an answer, for scripts that write the body themselves.
    static std::string response_head(int status, const std::string& content_type,
                                     const std::string& extra_headers = "");

private:
    void serve();
    void serve_connection(int connection);
    bool write_all(int connection, const std::string& bytes);
    bool wait_or_peer_gone(int connection, std::chrono::milliseconds time);

    http_script script;
    int listener = -1;
    std::uint16_t bound_port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::size_t accepted = 0;
    std::thread worker;
};

// A TCP port on 127.0.0.1 where nothing listens: it stays bound (so no other
// test takes it) but never accepts, so a connection attempt is refused.
class refusing_port {
public:
    refusing_port();
    ~refusing_port();
    refusing_port(const refusing_port&) = delete;
    refusing_port& operator=(const refusing_port&) = delete;
    std::string host() const;

private:
    int socket_fd = -1;
    std::uint16_t bound_port = 0;
};
