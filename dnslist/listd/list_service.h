#pragma once

#include <memory>
#include <string>

namespace httplib {
class Server;
}

// The stand-in list web service: GET /Api/getLdns answers the document with
// 200; every other request gets 404.
class list_service {
public:
    explicit list_service(std::string document);
    ~list_service();
    list_service(const list_service&) = delete;
    list_service& operator=(const list_service&) = delete;

    // Binds to host:port (port 0: any free one). Returns the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves on a socket that is already bound and listening (one handed over
    // by systemd) instead of binding one. The service closes it on stop().
    void adopt(int listening_socket);
    // Serves until stop(); false when serving could not start.
    bool run();
    // Callable from any thread, also before run() has started serving.
    void stop();

private:
    std::string body;
    std::unique_ptr<httplib::Server> server;
};
