/*
 * Plays one fixed script of byte chunks to each HTTP client, one connection at a time, on a worker
 * thread. serve() accepts a client and serve_connection() reads its request head, then sends the
 * chunks through wait_or_peer_gone() and write_all(). Waiting is done in polls of at most 20 ms,
 * so the loops notice `stopping`, which the destructor sets before it joins. The mutex guards the
 * request lines and the accept count, which tests read from their own thread. refusing_port binds
 * the same way but never listens.
 */
#include "testing/scripted_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int bound_loopback_socket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname then reports.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind to 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

const char* reason_of(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

scripted_http_server::scripted_http_server(http_script played) : script(std::move(played)) {
    listener = bound_loopback_socket(bound_port);
    if (::listen(listener, 16) != 0) {
        ::close(listener);
        throw std::runtime_error("listen failed");
    }
    // Started last, when the listener is ready. A client may connect as soon as the constructor
    // returns, since the kernel queues it until the worker accepts.
    worker = std::thread([this] { serve(); });
}

scripted_http_server::~scripted_http_server() {
    stopping = true;
    // The worker still polls the listener, so it must end before the descriptor is closed.
    worker.join();
    ::close(listener);
}

std::string scripted_http_server::host() const {
    return "127.0.0.1:" + std::to_string(bound_port);
}

std::vector<std::string> scripted_http_server::request_lines() const {
    std::lock_guard lock(mutex);
    return requests;
}

std::size_t scripted_http_server::connections_seen() const {
    std::lock_guard lock(mutex);
    pollfd pending{listener, POLLIN, 0};
    // A client still in the queue counts as seen, but however many wait they add one: with 2
    // accepted and 3 waiting the result is 3.
    const bool waiting = ::poll(&pending, 1, 0) > 0;
    return accepted + (waiting ? 1 : 0);
}

std::string scripted_http_server::response_head(int status, const std::string& content_type,
                                                const std::string& extra_headers) {
    // `extra_headers` goes in as it is, so each header in it must end with its own line break.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
           "\r\nContent-Type: " + content_type + "\r\n" + extra_headers +
           "Connection: close\r\n\r\n";
}

std::string scripted_http_server::response(int status, const std::string& content_type,
                                           const std::string& body) {
    return response_head(status, content_type,
                         "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           body;
}

void scripted_http_server::serve() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        int connection = -1;
        {
            // connections_seen() must not look between the accept and the count.
            std::lock_guard lock(mutex);
            connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            accepted += connection >= 0 ? 1 : 0;
        }
        if (connection < 0) {
            continue;
        }
        serve_connection(connection);
        ::close(connection);
    }
}

void scripted_http_server::serve_connection(int connection) {
    // Read the request head (bounded), then play the script whatever it was.
    std::string head;
    char buffer[4096];
    // The whole head is searched each time because the blank line may be split between two reads.
    // The size is tested before a read, so the head can pass 65536 by up to 4095 bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0) {
            continue;
        }
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    {
        std::lock_guard lock(mutex);
        // Recorded before the first chunk goes out, so a client that has received something finds
        // its line in request_lines(). With no line break the whole head is kept.
        requests.push_back(head.substr(0, head.find("\r\n")));
    }
    for (std::size_t i = 0; i < script.chunks.size(); ++i) {
        const bool last = i + 1 == script.chunks.size();
        // The gap comes before every chunk, the first included. With repeat_last the last chunk is
        // sent until the peer leaves or the server stops, and both return from here, so hold_open
        // is then not reached.
        do {
            if (!wait_or_peer_gone(connection, script.gap) ||
                !write_all(connection, script.chunks[i])) {
                return;
            }
        } while (last && script.repeat_last);
    }
    if (script.hold_open) {
        while (wait_or_peer_gone(connection, std::chrono::milliseconds(20))) {
        }
    }
}

bool scripted_http_server::write_all(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (stopping) {
            return false;
        }
        pollfd writable{connection, POLLOUT, 0};
        if (::poll(&writable, 1, 20) <= 0) {
            continue;
        }
        if (writable.revents & (POLLERR | POLLHUP)) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the test program. A send may take only part of the bytes, hence the
        // running offset.
        const ssize_t put =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

// Sleeps for `time` in short steps; false as soon as the server stops or the
// peer has closed its side.
bool scripted_http_server::wait_or_peer_gone(int connection, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    do {
        if (stopping) {
            return false;
        }
        pollfd watched{connection, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // With 50 ms left the steps are about 20, 20 and 10. The clamp keeps a passed deadline
        // from becoming a negative timeout, which poll takes as forever.
        const int step = static_cast<int>(std::clamp<long long>(left.count(), 0, 20));
        if (::poll(&watched, 1, step) > 0) {
            char byte;
            // poll reports both data and a close, and only a read tells them apart: 0 means
            // closed. Extra bytes from the client are thrown away, so they cannot hide a later
            // close.
            if (::recv(connection, &byte, 1, MSG_DONTWAIT) <= 0) {
                return false;
            }
        }
    } while (std::chrono::steady_clock::now() < until);
    return !stopping;
}

refusing_port::refusing_port() {
    // Bound but not listening, the port refuses connections, and holding the socket keeps it from
    // being handed to another program while the object lives.
    socket_fd = bound_loopback_socket(bound_port);
}

refusing_port::~refusing_port() {
    ::close(socket_fd);
}

std::string refusing_port::host() const {
    return "127.0.0.1:" + std::to_string(bound_port);
}
