/*
 * Two threads play the script: one accepts TCP clients one at a time and walks each through the
 * handshake, the other answers UDP datagrams on the relay socket. Both do their waiting in
 * wait_readable, which also watches a stop pipe, so one byte in that pipe ends both. The sockets
 * are bound and the relay port is written into the reply before the threads start, because the
 * threads read script_ without a lock. The list of received messages grows while a test may read
 * it, so mutex_ guards it.
 */
#include "testing/scripted_socks_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The zeroed address asks for port 0, so the kernel picks a free one; getsockname then reads back
// which.
int bound_loopback_socket(int type, unsigned short& port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

scripted_socks_server::scripted_socks_server(script s) : script_(std::move(s)) {
    if (pipe(stop_pipe_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    listener_ = bound_loopback_socket(SOCK_STREAM, port_);
    listen(listener_, 4);
    relay_socket_ = bound_loopback_socket(SOCK_DGRAM, relay_port_);
    // Both port bytes must fit: an offset of 8 needs a reply of at least 10 bytes. With a negative
    // offset or a shorter reply the script's bytes stay as given.
    if (script_.relay_port_offset >= 0 &&
        script_.associate_reply.size() >= static_cast<std::size_t>(script_.relay_port_offset) + 2) {
        // High byte first, as on the wire: port 0x1234 is stored as 0x12, then 0x34.
        script_.associate_reply[static_cast<std::size_t>(script_.relay_port_offset)] =
            static_cast<std::uint8_t>(relay_port_ >> 8);
        script_.associate_reply[static_cast<std::size_t>(script_.relay_port_offset) + 1] =
            static_cast<std::uint8_t>(relay_port_);
    }
    control_thread_ = std::thread([this] { serve(); });
    relay_thread_ = std::thread([this] { relay(); });
}

scripted_socks_server::~scripted_socks_server() {
    // Nobody reads this byte, so the pipe stays readable and stops both threads at whichever wait
    // they reach next. The descriptors are closed only after the joins, since the threads poll
    // them until then.
    const char stop = 1;
    (void)!write(stop_pipe_[1], &stop, 1);
    control_thread_.join();
    relay_thread_.join();
    close(listener_);
    close(relay_socket_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::vector<std::vector<std::uint8_t>> scripted_socks_server::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// The stop pipe wins when both descriptors are ready. Ten seconds without activity also give
// false, which ends the calling loop just as a stop does.
bool scripted_socks_server::wait_readable(int fd) const {
    pollfd fds[] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    return poll(fds, 2, 10000) > 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0 &&
           fds[1].revents == 0;
}

void scripted_socks_server::serve() {
    while (wait_readable(listener_)) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        serve_client(client);
        close(client);
    }
}

void scripted_socks_server::serve_client(int client) {
    // One handshake step: receive, record, reply. The message is recorded before the reply is
    // looked at, so a request that meets scripted silence still shows up in received(). False
    // skips the remaining steps.
    const auto exchange = [&](const std::vector<std::uint8_t>* reply) {
        std::vector<std::uint8_t> message(4096);
        if (!wait_readable(client)) {
            return false;
        }
        const ssize_t got = recv(client, message.data(), message.size(), 0);
        if (got <= 0) {
            return false;
        }
        message.resize(static_cast<std::size_t>(got));
        {
            std::lock_guard lock(mutex_);
            received_.push_back(message);
        }
        if (reply == nullptr || reply->empty()) {
            return false;
        }
        // MSG_NOSIGNAL turns a send to a departed client into an error instead of a SIGPIPE.
        return send(client, reply->data(), reply->size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(reply->size());
    };
    bool going = exchange(&script_.method_reply);
    // Byte 1 is the chosen method: {5, 2} leads to an authentication step, {5, 0} goes straight to
    // the association.
    if (going && script_.method_reply.size() >= 2 && script_.method_reply[1] == 2) {
        going = exchange(&script_.auth_reply);
    }
    if (going) {
        going = exchange(&script_.associate_reply);
    }
    // Hold the connection (silent) until the client closes it or the fixture ends.
    while (wait_readable(client)) {
        std::uint8_t ignored[512];
        if (recv(client, ignored, sizeof ignored, 0) <= 0) {
            break;
        }
    }
}

void scripted_socks_server::relay() {
    for (std::size_t index = 0; wait_readable(relay_socket_); ++index) {
        // Larger than any UDP payload over IPv4, so no datagram is cut short.
        std::vector<std::uint8_t> datagram(65536);
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        const ssize_t got = recvfrom(relay_socket_, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
        if (got < 0) {
            break;
        }
        datagram.resize(static_cast<std::size_t>(got));
        // An empty list from relay_script sends nothing, whereas an empty relay_answer still goes
        // out as a datagram of zero bytes.
        const auto answers = script_.relay_script
                                 ? script_.relay_script(datagram, index)
                                 : std::vector<std::vector<std::uint8_t>>{script_.relay_answer};
        for (const auto& answer : answers) {
            sendto(relay_socket_, answer.data(), answer.size(), 0,
                   reinterpret_cast<sockaddr*>(&from), from_length);
        }
    }
}
