#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// A SOCKS5 server of our own on 127.0.0.1 (ephemeral port) that answers its
// clients one after another from a script, for the misbehaviour a real server
// never shows. It records every message the clients send on their control
// connections.
//
// After the greeting it sends `method_reply`; after an authentication request
// (only when the method reply chose 2) `auth_reply`; after the association
// request `associate_reply`. An empty reply means silence from then on. In
// `associate_reply`, the two bytes at `relay_port_offset` (when set) are
// replaced by the port of the fixture's UDP relay socket, which answers every
// datagram with `relay_answer`, or, when `relay_script` is set, with the
// datagrams it returns for the one received (its SOCKS header included) and
// its number (0 for the first datagram the relay received).
class scripted_socks_server {
public:
    using relay_behaviour = std::function<std::vector<std::vector<std::uint8_t>>(
        std::span<const std::uint8_t> datagram, std::size_t index)>;
    struct script {
        std::vector<std::uint8_t> method_reply;
        std::vector<std::uint8_t> auth_reply;
        std::vector<std::uint8_t> associate_reply;
        int relay_port_offset = -1;
        std::vector<std::uint8_t> relay_answer;
        relay_behaviour relay_script = {};
    };

    explicit scripted_socks_server(script s);
    ~scripted_socks_server();
    scripted_socks_server(const scripted_socks_server&) = delete;
    scripted_socks_server& operator=(const scripted_socks_server&) = delete;

    unsigned short port() const { return port_; }
    unsigned short relay_port() const { return relay_port_; }

    // The client's messages in order: greeting, then authentication request
    // and/or association request as far as the client got.
    std::vector<std::vector<std::uint8_t>> received() const;

private:
    void serve();
    void serve_client(int client);
    void relay();
    bool wait_readable(int fd) const;

    script script_;
    int listener_ = -1;
    int relay_socket_ = -1;
    int stop_pipe_[2] = {-1, -1};
    unsigned short port_ = 0;
    unsigned short relay_port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> received_;
    std::thread control_thread_;
    std::thread relay_thread_;
};
