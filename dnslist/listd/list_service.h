#pragma once

#include "dnslist/listd/http_connection.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class tls_context;

// The stand-in list web service: GET (or HEAD) /Api/getLdns answers the
// document with 200; every other path gets 404. One thread serves every
// connection through poll(), so slow or silent clients never hold up the
// others; each is held to the time limits of http_connection.
class list_service {
public:
    explicit list_service(std::string document);
    ~list_service();
    list_service(const list_service&) = delete;
    list_service& operator=(const list_service&) = delete;

    // Serve HTTPS with this certificate chain and key instead of plain HTTP.
    // Returns why the files cannot be used, or an empty string.
    std::string use_tls(const std::string& certificate_file, const std::string& key_file);
    // Binds to host:port (port 0: any free one). Returns the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves on a socket that is already bound and listening (for instance one
    // handed over by the service manager), which the service then owns.
    // Returns its port, or -1 when it is not a listening TCP socket.
    int adopt(int listening_fd);
    // Serves until stop(); false when serving could not start.
    bool run();
    // Callable from any thread, also before run() has started serving.
    void stop();

private:
    void accept_waiting();
    std::string answer(const request_head& head) const;

    std::string body;
    const http_connection::limits limit{};
    http_connection::responder responder;
    std::unique_ptr<tls_context> tls;
    int listener = -1;
    // Written by stop() to wake the poll loop.
    int wake = -1;
    std::atomic<bool> stopping{false};
    http_connection::clock::time_point accept_paused_until{};
    std::vector<std::unique_ptr<http_connection>> connections;
};
