#pragma once

#include "testing/test_certificates.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>
#include <vector>

struct ssl_ctx_st;

// A DNS-over-TLS server that misbehaves on demand: TLS over TCP on an
// ephemeral port of 127.0.0.1 with the certificate it is given, serving one
// connection at a time. Every query that comes whole on a connection goes to
// a script that decides which messages go back (each framed with its
// two-byte length) and whether the server then closes the connection. A real
// server never sends a reply with another ID or hangs up on a query; this
// one does.
class scripted_tls_dns_server {
public:
    struct plan {
        std::vector<std::vector<std::uint8_t>> messages; // none: silence
        bool close_after = false;
    };
    // Called on the server's thread with the query and its number (0 for the
    // first query the server received on any connection).
    using script = std::function<plan(std::span<const std::uint8_t> query, std::size_t index)>;

    scripted_tls_dns_server(const certificate_files& certificate, script behaviour);
    ~scripted_tls_dns_server();
    scripted_tls_dns_server(const scripted_tls_dns_server&) = delete;
    scripted_tls_dns_server& operator=(const scripted_tls_dns_server&) = delete;

    std::uint16_t port() const { return bound_port; }
    std::size_t queries_received() const { return received.load(); }

private:
    void serve();
    void serve_connection(int connection);

    script behaviour;
    ssl_ctx_st* context = nullptr;
    int listener = -1;
    std::uint16_t bound_port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> received{0};
    std::thread worker;
};
