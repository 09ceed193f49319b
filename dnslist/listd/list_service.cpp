#include "dnslist/listd/list_service.h"

#include "dnslist/dns_list_format.h"

#include "dnslist/listd/tls_context.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// More connections than this wait in the kernel's backlog until one ends; a
// file descriptor per connection must stay below the process's soft limit.
constexpr std::size_t max_connections = 512;
// How long accepting rests when the process is out of file descriptors.
constexpr std::chrono::milliseconds accept_pause{100};

int local_port(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

const char* reason_of(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

std::string response(int status, const std::string& type, const std::string& content,
                     bool with_content, bool keep_alive, const char* extra_headers = "") {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
                       "\r\nContent-Type: " + type +
                       "\r\nContent-Length: " + std::to_string(content.size()) + "\r\n" +
                       extra_headers + (keep_alive ? "" : "Connection: close\r\n") + "\r\n";
    if (with_content) {
        text += content;
    }
    return text;
}

} // namespace

list_service::list_service(std::string document)
    : body(std::move(document)),
      responder([this](const request_head& head) { return answer(head); }),
      wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

list_service::~list_service() {
    connections.clear();
    if (listener >= 0) {
        ::close(listener);
    }
    ::close(wake);
}

std::string list_service::use_tls(const std::string& certificate_file,
                                  const std::string& key_file) {
    auto context = std::make_unique<tls_context>(certificate_file, key_file);
    if (!context->problem().empty()) {
        return context->problem();
    }
    tls = std::move(context);
    return {};
}

std::string list_service::answer(const request_head& head) const {
    const std::string plain = "text/plain; charset=utf-8";
    if (head.outcome == request_head::state::malformed) {
        return response(head.status, plain, std::string(reason_of(head.status)) + "\n", true,
                        false);
    }
    const bool with_content = head.method != "HEAD";
    if (head.path != dns_list_format::path) {
        return response(404, plain, "Not Found\n", with_content, head.keep_alive);
    }
    if (head.method != "GET" && head.method != "HEAD") {
        return response(405, plain, "Method Not Allowed\n", true, head.keep_alive,
                        "Allow: GET, HEAD\r\n");
    }
    return response(200, "application/json; charset=utf-8", body, with_content, head.keep_alive);
}

int list_service::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return -1;
    }
    int bound = -1;
    for (const addrinfo* candidate = found; candidate != nullptr && bound < 0;
         candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family,
                                candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            bound = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return bound < 0 ? -1 : adopt(bound);
}

int list_service::adopt(int listening_fd) {
    int listening = 0;
    socklen_t length = sizeof listening;
    const int port = local_port(listening_fd);
    if (port < 0 ||
        ::getsockopt(listening_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 ||
        listening == 0) {
        return -1;
    }
    // accept_waiting() drains the backlog until accept4 would block; a socket
    // handed over by the service manager comes blocking.
    const int flags = ::fcntl(listening_fd, F_GETFL);
    if (flags < 0 || ::fcntl(listening_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return -1;
    }
    if (listener >= 0) {
        ::close(listener);
    }
    listener = listening_fd;
    return port;
}

void list_service::accept_waiting() {
    while (connections.size() < max_connections) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The listener stays readable while the client waits; without
                // a pause the loop would spin until a connection ends.
                accept_paused_until = http_connection::clock::now() + accept_pause;
            }
            // EAGAIN: nobody else waits; a client that left before it was
            // accepted is simply gone.
            return;
        }
        // TLS sends its handshake and tickets in several small writes;
        // Nagle's algorithm would hold each behind the client's delayed ACK.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ssl_st* session = nullptr;
        if (tls) {
            session = tls->new_session(fd);
            if (session == nullptr) {
                ::close(fd);
                continue;
            }
        }
        connections.push_back(std::make_unique<http_connection>(fd, session, responder, limit,
                                                                http_connection::clock::now()));
    }
}

bool list_service::run() {
    if (listener < 0 || wake < 0) {
        return false;
    }
    // A client that resets its connection must not end the service with
    // SIGPIPE; the TLS layer writes to the socket without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<pollfd> watched;
    while (!stopping) {
        watched.clear();
        watched.push_back({wake, POLLIN, 0});
        const bool full = connections.size() >= max_connections;
        const bool paused = http_connection::clock::now() < accept_paused_until;
        watched.push_back({listener, static_cast<short>(full || paused ? 0 : POLLIN), 0});
        // A paused listener is looked at again when the pause ends.
        auto earliest =
            !full && paused ? accept_paused_until : http_connection::clock::time_point::max();
        for (const auto& connection : connections) {
            watched.push_back({connection->fd(), connection->wanted_events(), 0});
            earliest = std::min(earliest, connection->deadline());
        }
        int wait_ms = -1;
        if (earliest != http_connection::clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                earliest - http_connection::clock::now());
            wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
        }
        if (::poll(watched.data(), watched.size(), wait_ms) < 0 && errno != EINTR) {
            return false;
        }
        if (watched[1].revents & POLLIN) {
            accept_waiting();
        }
        const auto now = http_connection::clock::now();
        // Connections accepted just now are not in `watched`; they are pumped
        // once so that a request already waiting is answered at once.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            http_connection& connection = *connections[i];
            const std::size_t slot = i + 2;
            const bool fresh = slot >= watched.size();
            const bool ready = fresh || watched[slot].revents != 0;
            if ((ready && !connection.pump(now)) || now >= connection.deadline()) {
                connections[i].reset();
            }
        }
        std::erase(connections, nullptr);
    }
    return true;
}

void list_service::stop() {
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
}
