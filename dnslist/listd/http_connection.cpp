/*
 * Serves one client over a plain or TLS socket: pump() reads into input, turns complete request
 * heads into answers in output, sends them, and repeats until a pass gets nowhere. On true the
 * caller waits for wanted_events() and calls again; on false the connection is finished. After the
 * last answer the sending side is shut down and late input is discarded. pump() sets
 * current_deadline but does not compare it with now, which is left to the caller.
 */
#include "dnslist/listd/http_connection.h"

#include <cerrno>
#include <climits>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Pipelined requests are answered only while less than this is waiting to be
// sent, so a client that sends and never reads holds one answer, not many.
constexpr std::size_t output_backlog = 64 * 1024;
// After the last answer of a connection that is ending, how long its unread
// requests are drained so that closing does not reset the answer away.
constexpr std::chrono::milliseconds drain_time{1000};

} // namespace

// Takes over both fd and session, which the destructor releases. The first deadline also covers a
// TLS handshake, as that runs inside the first reads.
http_connection::http_connection(int fd, ssl_st* session, const responder& responder_function,
                                 const limits& time_limits, clock::time_point now)
    : socket_fd(fd), tls(session), respond(responder_function), limit(time_limits),
      read_waits_for(POLLIN), write_waits_for(POLLOUT),
      current_deadline(now + time_limits.head_timeout) {}

http_connection::~http_connection() {
    SSL_free(tls);
    ::close(socket_fd);
}

http_connection::io http_connection::read_some() {
    char buffer[16384];
    if (tls == nullptr) {
        for (;;) {
            const ssize_t got = ::recv(socket_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                if (!draining) {
                    input.append(buffer, static_cast<std::size_t>(got));
                }
                return io::done;
            }
            if (got == 0) {
                return io::end;
            }
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? io::would_block : io::failed;
        }
    }
    // SSL_get_error also looks at this thread's error queue, so an entry left by another
    // connection could make a mere would_block look like a failure.
    ERR_clear_error();
    const int got = SSL_read(tls, buffer, sizeof buffer);
    if (got > 0) {
        if (!draining) {
            input.append(buffer, static_cast<std::size_t>(got));
        }
        return io::done;
    }
    switch (SSL_get_error(tls, got)) {
    case SSL_ERROR_WANT_READ:
        read_waits_for = POLLIN;
        return io::would_block;
    // A TLS read may first have to send, as in a handshake, so the event to wait for is kept apart
    // from the direction of the call.
    case SSL_ERROR_WANT_WRITE:
        read_waits_for = POLLOUT;
        return io::would_block;
    case SSL_ERROR_ZERO_RETURN:
        return io::end;
    default:
        // A failed handshake, a bad record or a peer gone without a word.
        ERR_clear_error();
        return io::failed;
    }
}

http_connection::io http_connection::write_some() {
    if (tls == nullptr) {
        for (;;) {
            const ssize_t put =
                ::send(socket_fd, output.data(), output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put > 0) {
                output.erase(0, static_cast<std::size_t>(put));
                return io::done;
            }
            if (put < 0 && errno == EINTR) {
                continue;
            }
            return put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? io::would_block
                                                                        : io::failed;
        }
    }
    ERR_clear_error();
    // SSL_write takes an int length. After a would_block the retry must offer the same bytes: they
    // stay at the front of output, but appending can move its storage, so the session needs
    // SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER.
    const int length = static_cast<int>(std::min<std::size_t>(output.size(), INT_MAX));
    const int put = SSL_write(tls, output.data(), length);
    if (put > 0) {
        output.erase(0, static_cast<std::size_t>(put));
        return io::done;
    }
    switch (SSL_get_error(tls, put)) {
    case SSL_ERROR_WANT_READ:
        write_waits_for = POLLIN;
        return io::would_block;
    case SSL_ERROR_WANT_WRITE:
        write_waits_for = POLLOUT;
        return io::would_block;
    default:
        ERR_clear_error();
        return io::failed;
    }
}

void http_connection::answer_queued_heads(clock::time_point now) {
    // The size is tested before each answer, so 65535 queued bytes still admit one more whole
    // answer, and 65536 admit none.
    while (!closing && output.size() < output_backlog) {
        const request_head head = parse_request_head(input, limit.max_head_bytes);
        if (head.outcome == request_head::state::incomplete) {
            return;
        }
        // The write deadline starts when an answer enters an empty output; pipelined answers and
        // partial sends do not extend it, so a slow reader cannot stretch its time.
        if (output.empty()) {
            current_deadline = now + limit.write_timeout;
        }
        output += respond(head);
        if (head.outcome == request_head::state::malformed) {
            // After a malformed head there is no telling where the next one begins, so the rest is
            // dropped and this answer is the last.
            closing = true;
            input.clear();
        } else {
            input.erase(0, head.length);
            closing = !head.keep_alive;
        }
    }
}

// Needs an empty output: nothing can be sent after SHUT_WR, which is also why the close_notify
// goes first.
void http_connection::begin_closing(clock::time_point now) {
    if (tls != nullptr) {
        // Best effort: a close_notify tells the client the answer is whole.
        ERR_clear_error();
        SSL_shutdown(tls);
        ERR_clear_error();
    }
    ::shutdown(socket_fd, SHUT_WR);
    draining = true;
    input.clear();
    current_deadline = now + drain_time;
}

// Reading stops at twice the longest head: by then a whole head is queued, or
// the head is too long and the connection ends.
bool http_connection::wants_input() const {
    return !peer_finished && (draining || (!closing && input.size() < 2 * limit.max_head_bytes));
}

bool http_connection::pump(clock::time_point now) {
    for (;;) {
        bool progress = false;
        if (wants_input()) {
            switch (read_some()) {
            case io::done:
                progress = true;
                break;
            case io::end:
                // Answers already in output are still sent before pump() gives up, so a client may
                // close its sending side early.
                peer_finished = true;
                progress = true;
                break;
            case io::failed:
                return false;
            case io::would_block:
                break;
            }
        }
        if (draining) {
            if (peer_finished) {
                return false;
            }
            if (!progress) {
                return true;
            }
            continue;
        }
        const std::size_t queued = output.size();
        answer_queued_heads(now);
        progress = progress || output.size() != queued;
        if (!output.empty()) {
            const io written = write_some();
            if (written == io::failed || written == io::end) {
                return false;
            }
            if (written == io::done) {
                // Sending may bring output below the backlog, and heads already in input raise no
                // new socket event, so another pass must look at them.
                progress = true;
                if (output.empty() && !closing) {
                    current_deadline = now + limit.head_timeout;
                }
            }
        }
        if (output.empty() && (closing || peer_finished)) {
            if (peer_finished) {
                // Nothing more can arrive, and everything that did is answered.
                return false;
            }
            begin_closing(now);
            progress = true;
        }
        if (!progress) {
            return true;
        }
    }
}

short http_connection::wanted_events() const {
    short events = 0;
    // Input is asked for only when pump() would read it; otherwise unread bytes would wake a poll
    // again and again while an answer waits to be sent.
    if (wants_input()) {
        events |= read_waits_for;
    }
    if (!output.empty()) {
        events |= write_waits_for;
    }
    return events;
}
