/*
 * One worker thread accepts a connection, completes the TLS handshake, cuts the decrypted stream
 * into length-prefixed queries and writes back what the script returns for each. The constructor
 * loads the certificate and binds the port before it starts the worker, so port() is valid as soon
 * as the object exists. Waits for clients and for their data are cut into short ticks, after which
 * the worker looks at the stopping flag; the destructor sets that flag and joins before it
 * releases the listener and the TLS context.
 */
#include "testing/scripted_tls_dns_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The server's sockets wake this often to see whether the test has ended.
constexpr int tick_ms = 50;

// The prefix is big-endian: a message of 300 bytes starts with 0x01 0x2c. It holds 16 bits, so a
// message may have at most 65535 bytes. Prefix and body go out in a single write.
bool write_frame(SSL* session, const std::vector<std::uint8_t>& message) {
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(message.size() >> 8),
                                    static_cast<std::uint8_t>(message.size() & 0xff)};
    frame.insert(frame.end(), message.begin(), message.end());
    std::size_t written = 0;
    return SSL_write_ex(session, frame.data(), frame.size(), &written) == 1;
}

} // namespace

scripted_tls_dns_server::scripted_tls_dns_server(const certificate_files& certificate,
                                                 script chosen)
    : behaviour(std::move(chosen)) {
    context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, certificate.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        // SSL_CTX_free accepts null, so this branch also serves a context that could not be
        // created.
        SSL_CTX_free(context);
        throw std::runtime_error("the scripted TLS server cannot load its certificate");
    }
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the socket and the context are
        // released by hand here.
        if (listener >= 0) {
            ::close(listener);
        }
        SSL_CTX_free(context);
        throw std::runtime_error("the scripted TLS server cannot listen on 127.0.0.1");
    }
    bound_port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
}

scripted_tls_dns_server::~scripted_tls_dns_server() {
    // The flag must be set before the join, or the worker would keep looping. The context goes
    // last because the worker creates its sessions from it.
    stopping = true;
    worker.join();
    ::close(listener);
    SSL_CTX_free(context);
}

void scripted_tls_dns_server::serve() {
    // A write to a client that has gone raises SIGPIPE on the writing
    // thread; blocked here, it never reaches the test.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    while (!stopping.load()) {
        pollfd ready{listener, POLLIN, 0};
        // A timeout (0) and an error (-1) both lead back to the check of the stopping flag.
        if (::poll(&ready, 1, tick_ms) != 1) {
            continue;
        }
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // 50 ms is 50000 microseconds. When this receive timeout expires, OpenSSL reports
        // SSL_ERROR_WANT_READ, which gives the loops below a chance to notice the end of the test.
        const timeval tick{0, tick_ms * 1000};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        serve_connection(connection);
        ::close(connection);
    }
}

void scripted_tls_dns_server::serve_connection(int connection) {
    SSL* session = SSL_new(context);
    if (session == nullptr || SSL_set_fd(session, connection) != 1) {
        SSL_free(session);
        return;
    }
    // SSL_get_error has to come first because it consults the error queue; emptying the queue
    // afterwards keeps a stale entry from distorting the next verdict. Only a want-read or
    // want-write is worth another try, and none is made once the server is stopping.
    const auto retry = [&](int returned) {
        const int kind = SSL_get_error(session, returned);
        ERR_clear_error();
        return !stopping.load() && (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE);
    };
    int accepted = 0;
    while ((accepted = SSL_accept(session)) != 1) {
        if (!retry(accepted)) {
            SSL_free(session);
            return;
        }
    }
    // Bytes not yet consumed stay here between reads, so a query may arrive in several pieces and
    // one read may bring several queries.
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> chunk(4096);
    for (;;) {
        std::size_t got = 0;
        const int returned = SSL_read_ex(session, chunk.data(), chunk.size(), &got);
        if (returned != 1) {
            if (retry(returned)) {
                continue;
            }
            break;
        }
        pending.insert(pending.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(got));
        bool hang_up = false;
        while (!hang_up && pending.size() >= 2) {
            // Bytes 0x00 0x1d give a length of 29, so the query is whole once 31 bytes are
            // pending; until then the outer loop reads more.
            const std::size_t length = static_cast<std::size_t>(pending[0]) << 8 | pending[1];
            if (pending.size() < 2 + length) {
                break;
            }
            // Copied out before the erase, so the span handed to the script does not point into
            // the buffer being shifted.
            const std::vector<std::uint8_t> query(
                pending.begin() + 2, pending.begin() + static_cast<std::ptrdiff_t>(2 + length));
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>(2 + length));
            // fetch_add returns the count before the increment, so the first query gets 0. The
            // count runs on across connections.
            const auto answer = behaviour(query, received.fetch_add(1));
            for (const auto& message : answer.messages) {
                write_frame(session, message);
            }
            // Ends the inner loop as well: queries already buffered behind this one never reach
            // the script.
            hang_up = answer.close_after;
        }
        if (hang_up) {
            break; // closed without close_notify, as a server that drops the connection
        }
    }
    SSL_free(session);
}
