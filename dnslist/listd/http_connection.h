#pragma once

#include "dnslist/listd/request_head.h"

#include <chrono>
#include <functional>
#include <string>

struct ssl_st;

// One client connection of the list service, driven by the service's poll
// loop without ever blocking: it reads request heads, answers them in order
// (pipelined ones included), and keeps the client to time limits so that a
// slow or silent client costs a socket, never the service.
class http_connection {
public:
    using clock = std::chrono::steady_clock;
    // The whole answer to a head, Connection header included.
    using responder = std::function<std::string(const request_head&)>;

    struct limits {
        // From the connection's start, or the end of the previous answer, to
        // the end of the next request head: TLS handshake and idle time count.
        std::chrono::milliseconds head_timeout{5000};
        // For the client to take an answer once it is queued.
        std::chrono::milliseconds write_timeout{10000};
        std::size_t max_head_bytes = 8192;
    };

    // Owns `fd` (non-blocking, connected) and `session` (null for plain HTTP).
    http_connection(int fd, ssl_st* session, const responder& respond, const limits& limits,
                    clock::time_point now);
    ~http_connection();
    http_connection(const http_connection&) = delete;
    http_connection& operator=(const http_connection&) = delete;

    // Does all the reading, answering and writing possible now. False when the
    // connection is over and should be destroyed.
    bool pump(clock::time_point now);
    // The poll events that can let pump() go further.
    short wanted_events() const;
    // Past this instant the connection is dropped.
    clock::time_point deadline() const { return current_deadline; }
    int fd() const { return socket_fd; }

private:
    enum class io { done, would_block, end, failed };
    io read_some();
    io write_some();
    bool wants_input() const;
    void answer_queued_heads(clock::time_point now);
    void begin_closing(clock::time_point now);

    int socket_fd;
    ssl_st* tls;
    const responder& respond;
    limits limit;
    std::string input;
    std::string output;
    // After an answer that ends the connection: nothing more is read as a
    // request; once the answer is out, the rest of the input is drained.
    bool closing = false;
    bool draining = false;
    bool peer_finished = false;
    short read_waits_for;
    short write_waits_for;
    clock::time_point current_deadline;
};
