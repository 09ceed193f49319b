#include "dnslist/listd/list_service.h"

#include <atomic>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace {

// The server keeps its listening socket in a protected member; this is the
// one way to serve on a socket that someone else bound.
class adoptable_server : public httplib::Server {
public:
    void adopt(int listening_socket) { svr_sock_ = listening_socket; }
};

} // namespace

list_service::list_service(std::string document)
    : body(std::move(document)), server(std::make_unique<adoptable_server>()) {
    // An idle keep-alive connection holds a worker, and a stop waits for it.
    server->set_keep_alive_timeout(1);
    server->Get("/Api/getLdns", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json; charset=utf-8");
    });
}

list_service::~list_service() = default;

int list_service::bind(const std::string& host, int port) {
    if (port == 0) {
        return server->bind_to_any_port(host);
    }
    return server->bind_to_port(host, port) ? port : -1;
}

void list_service::adopt(int listening_socket) {
    static_cast<adoptable_server&>(*server).adopt(listening_socket);
}

bool list_service::run() {
    return server->listen_after_bind();
}

void list_service::stop() {
    // The server ignores a stop that comes before it has started serving, so
    // wait for it to start (briefly: run() follows bind() at once).
    for (int attempt = 0; attempt < 200 && !server->is_running(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server->stop();
}
