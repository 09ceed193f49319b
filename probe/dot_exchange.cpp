#include "probe/dot_exchange.h"

#include "core/file_descriptor.h"
#include "core/tls_name.h"
#include "probe/dns_exchange.h"
#include "probe/dns_query.h"
#include "probe/probe_timing.h"
#include "probe/socket_error.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

// One TLS record's worth; a reply is consumed as soon as it is whole, so
// the bytes held never pass one frame (2 + 65535) and one chunk.
constexpr std::size_t read_chunk = 16384;

// What the socket told the TLS layer, kept so that a server that closes or
// resets the connection is told apart from a TLS protocol fault: OpenSSL
// reports both as errors of its own.
struct socket_state {
    int descriptor = -1;
    int error = 0;       // the last errno of a send or recv other than EAGAIN
    bool closed = false; // the peer ended the stream
};

socket_state& state_of(BIO* bio) {
    return *static_cast<socket_state*>(BIO_get_data(bio));
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a
// connection the server has closed and would end a program that keeps the
// default action. This one sends with MSG_NOSIGNAL.
int bio_write(BIO* bio, const char* data, int length) {
    auto& state = state_of(bio);
    BIO_clear_retry_flags(bio);
    ssize_t sent = 0;
    do {
        sent = ::send(state.descriptor, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            BIO_set_retry_write(bio);
        } else {
            state.error = errno;
        }
        return -1;
    }
    return static_cast<int>(sent);
}

int bio_read(BIO* bio, char* data, int length) {
    auto& state = state_of(bio);
    BIO_clear_retry_flags(bio);
    ssize_t got = 0;
    do {
        got = ::recv(state.descriptor, data, static_cast<std::size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            BIO_set_retry_read(bio);
        } else {
            state.error = errno;
        }
        return -1;
    }
    if (got == 0) {
        state.closed = true;
    }
    return static_cast<int>(got);
}

long bio_control(BIO*, int command, long, void*) {
    // Nothing is buffered here, so a flush has nothing to do; every other
    // request is one this BIO does not support.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Made once and kept for the process's life; OpenSSL only reads it.
const BIO_METHOD* socket_method() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vantoro dot socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, bio_write);
            BIO_meth_set_read(made, bio_read);
            BIO_meth_set_ctrl(made, bio_control);
        }
        return made;
    }();
    return method;
}

struct session_free {
    void operator()(SSL* session) const {
        // A polite close_notify when a session was set up; never waited for.
        if (SSL_is_init_finished(session) == 1) {
            SSL_shutdown(session);
        }
        SSL_free(session);
    }
};

std::string take_openssl_error() {
    return take_openssl_failure().text;
}

// A socket error is the server's, or the way's to it, unless this machine
// ran out of something (see probe/socket_error.h).
dot_status status_of_socket_error(int error) {
    return is_local_shortage(error) ? dot_status::local_fault : dot_status::refused;
}

socklen_t address_length(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

enum class wait_end { ready, timed_out, stopped, failed };

// One measurement's connection and its steps. Each step returns false after
// it has stored how the measurement ended.
class dot_measurement {
public:
    dot_measurement(const dot_request& asked, dot_result& into)
        : request(asked), result(into), clock(timing_or_system(asked.timing)) {
        if (request.stop != nullptr) {
            wake_descriptor = request.stop->descriptor();
        }
    }

    bool prepare();
    bool connect();
    bool handshake();
    bool ask(std::uint32_t index);

private:
    bool end(dot_status status, int error = 0) {
        result.status = status;
        result.error = error;
        ERR_clear_error();
        return false;
    }
    bool stop_requested() const { return request.stop != nullptr && request.stop->requested(); }
    steady::time_point step_deadline() const {
        return steady::now() + std::chrono::milliseconds(request.timeout_ms);
    }
    wait_end wait(short events, steady::time_point deadline);
    // Runs an OpenSSL call until it succeeds, waiting for the socket as
    // OpenSSL asks; SSL_ERROR_NONE on success, else OpenSSL's error kind
    // (with `waited` telling a time-out or a stop apart).
    template <typename Call> int drive(Call call, steady::time_point deadline, wait_end& waited);
    bool end_after_ssl_error(int kind, wait_end waited);
    bool read_reply_to(std::span<const std::uint8_t> query, steady::time_point deadline,
                       dns_reply& reply);

    const dot_request& request;
    dot_result& result;
    probe_timing& clock;
    int wake_descriptor = -1;
    sockaddr_storage server{};
    file_descriptor socket;
    socket_state state;
    std::unique_ptr<SSL, session_free> session;
    std::vector<std::uint8_t> pending; // bytes read beyond the last whole message
    // Allocated before any timed span.
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(read_chunk);
    std::int64_t connect_started_ns = 0;
    double later_total_ms = 0;
};

wait_end dot_measurement::wait(short events, steady::time_point deadline) {
    for (;;) {
        const auto left = deadline - steady::now();
        if (left <= steady::duration::zero()) {
            return wait_end::timed_out;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec span{
            static_cast<time_t>(seconds.count()),
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        pollfd ready[2] = {{socket.get(), events, 0}, {wake_descriptor, POLLIN, 0}};
        const int count = ::ppoll(ready, wake_descriptor >= 0 ? 2 : 1, &span, nullptr);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            return wait_end::failed;
        }
        if (count == 0) {
            continue;
        }
        if (wake_descriptor >= 0 && ready[1].revents != 0) {
            if (stop_requested()) {
                return wait_end::stopped;
            }
            // A descriptor that wakes without a stop is not ours to drain:
            // polling it again would spin, so the wait goes on without it.
            wake_descriptor = -1;
            continue;
        }
        // Errors and hang-ups are ready too: the next call on the socket says which.
        return wait_end::ready;
    }
}

template <typename Call>
int dot_measurement::drive(Call call, steady::time_point deadline, wait_end& waited) {
    waited = wait_end::ready;
    for (;;) {
        ERR_clear_error();
        const int returned = call();
        if (returned > 0) {
            return SSL_ERROR_NONE;
        }
        const int kind = SSL_get_error(session.get(), returned);
        short events = 0;
        if (kind == SSL_ERROR_WANT_READ) {
            events = POLLIN;
        } else if (kind == SSL_ERROR_WANT_WRITE) {
            events = POLLOUT;
        } else {
            return kind;
        }
        waited = wait(events, deadline);
        if (waited != wait_end::ready) {
            return kind;
        }
    }
}

bool dot_measurement::end_after_ssl_error(int kind, wait_end waited) {
    switch (waited) {
    case wait_end::timed_out:
        return end(dot_status::silent);
    case wait_end::stopped:
        return end(dot_status::stopped);
    case wait_end::failed:
        return end(dot_status::local_fault, result.error);
    case wait_end::ready:
        break;
    }
    if (state.closed) {
        return end(dot_status::refused);
    }
    if (state.error != 0) {
        return end(status_of_socket_error(state.error), state.error);
    }
    if (kind == SSL_ERROR_ZERO_RETURN) {
        return end(dot_status::refused); // the server sent close_notify
    }
    result.detail = take_openssl_error();
    return end(kind == SSL_ERROR_SSL ? dot_status::tls_failed : dot_status::local_fault);
}

bool dot_measurement::prepare() {
    result.step = dot_step::connect;
    const auto address = dns_server_address(request.address, request.port);
    if (!address) {
        return end(dot_status::unusable);
    }
    // Checked whole, before a C string of it exists: OpenSSL would verify a
    // name cut at a NUL, and match an address literal against IP entries.
    if (const auto fault = tls_name_fault_of(request.tls_name); fault != tls_name_fault::none) {
        result.detail = tls_name_fault_detail(fault);
        return end(dot_status::name_refused);
    }
    std::array<std::uint8_t, 256> label_form{};
    if (request.query_count == 0 || !encode_domain_name(request.test_domain, label_form)) {
        return end(dot_status::unusable);
    }
    server = *address;
    if (request.trust == nullptr) {
        return end(dot_status::unusable);
    }
    switch (request.trust->status()) {
    case dot_trust_store::state::ready:
        break;
    case dot_trust_store::state::unreadable:
        result.detail = request.trust->detail();
        return end(dot_status::trust_store_unusable);
    case dot_trust_store::state::out_of_resources:
        result.detail = request.trust->detail();
        return end(dot_status::local_fault);
    }
    if (stop_requested()) {
        return end(dot_status::stopped);
    }

    socket = file_descriptor(
        ::socket(server.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.valid()) {
        const int error = errno;
        return end(status_of_socket_error(error), error);
    }
    // A query is one small write that waits for its reply: Nagle's wait for
    // more would only delay it.
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    state.descriptor = socket.get();

    ERR_clear_error();
    session.reset(SSL_new(request.trust->context()));
    BIO* bio = session && socket_method() != nullptr ? BIO_new(socket_method()) : nullptr;
    if (bio == nullptr) {
        result.detail = take_openssl_error();
        return end(dot_status::local_fault);
    }
    BIO_set_data(bio, &state);
    BIO_set_init(bio, 1);
    SSL_set_bio(session.get(), bio, bio); // the session owns the BIO now
    SSL_set_hostflags(session.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(session.get(), request.tls_name.c_str()) != 1 ||
        SSL_set_tlsext_host_name(session.get(), request.tls_name.c_str()) != 1) {
        result.detail = take_openssl_error();
        return end(dot_status::unusable);
    }
    return true;
}

bool dot_measurement::connect() {
    connect_started_ns = clock.now_ns();
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server),
                  address_length(server)) != 0) {
        const int error = errno;
        if (error != EINPROGRESS) {
            // A refusal on loopback may come at once, and so does every
            // route that leads nowhere (none, prohibit, blackhole).
            return end(status_of_socket_error(error), error);
        }
        switch (wait(POLLOUT, step_deadline())) {
        case wait_end::timed_out:
            return end(dot_status::silent);
        case wait_end::stopped:
            return end(dot_status::stopped);
        case wait_end::failed:
            return end(dot_status::local_fault, result.error);
        case wait_end::ready:
            break;
        }
        int failure = 0;
        socklen_t length = sizeof failure;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
            return end(dot_status::local_fault, errno);
        }
        if (failure != 0) {
            return end(status_of_socket_error(failure), failure);
        }
    }
    return true;
}

bool dot_measurement::handshake() {
    result.step = dot_step::handshake;
    wait_end waited = wait_end::ready;
    const int kind = drive([this] { return SSL_connect(session.get()); }, step_deadline(), waited);
    if (kind != SSL_ERROR_NONE) {
        // A refused certificate ends the handshake with an alert of ours;
        // the verify result says why.
        const long verified = SSL_get_verify_result(session.get());
        if (waited == wait_end::ready && verified != X509_V_OK) {
            result.detail = X509_verify_cert_error_string(verified);
            return end(dot_status::certificate_refused);
        }
        return end_after_ssl_error(kind, waited);
    }
    // SSL_VERIFY_PEER makes a failed check end the handshake; this only
    // guards against a session that came up without a checked peer at all.
    if (SSL_get0_peer_certificate(session.get()) == nullptr ||
        SSL_get_verify_result(session.get()) != X509_V_OK) {
        result.detail = "no verified certificate";
        return end(dot_status::certificate_refused);
    }
    result.handshake_ms = static_cast<double>(clock.now_ns() - connect_started_ns) / 1e6;
    result.tls_version = SSL_get_version(session.get());
    return true;
}

bool dot_measurement::read_reply_to(std::span<const std::uint8_t> query,
                                    steady::time_point deadline, dns_reply& reply) {
    for (;;) {
        if (pending.size() >= 2) {
            const std::size_t length = static_cast<std::size_t>(pending[0]) << 8 | pending[1];
            if (pending.size() >= 2 + length) {
                const auto message = std::span<const std::uint8_t>(pending).subspan(2, length);
                const auto read = read_reply(message, query);
                pending.erase(pending.begin(),
                              pending.begin() + static_cast<std::ptrdiff_t>(2 + length));
                if (read) {
                    reply = *read;
                    return true;
                }
                ++result.rejected;
                continue;
            }
        }
        // A server that streams messages which are no reply must not hold
        // the wait past its time-out.
        if (steady::now() >= deadline) {
            return end(dot_status::silent);
        }
        std::size_t got = 0;
        wait_end waited = wait_end::ready;
        const int kind =
            drive([&] { return SSL_read_ex(session.get(), chunk.data(), chunk.size(), &got); },
                  deadline, waited);
        if (kind != SSL_ERROR_NONE) {
            return end_after_ssl_error(kind, waited);
        }
        pending.insert(pending.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

bool dot_measurement::ask(std::uint32_t index) {
    result.step = dot_step::query;
    if (stop_requested()) {
        return end(dot_status::stopped);
    }
    const auto id = random_query_id();
    if (!id) {
        return end(dot_status::local_fault, errno);
    }
    const auto query = build_dns_query(dns_question{request.test_domain}, *id);
    if (!query) {
        return end(dot_status::unusable);
    }
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(query->size() >> 8),
                                    static_cast<std::uint8_t>(query->size() & 0xff)};
    frame.insert(frame.end(), query->begin(), query->end());

    const auto deadline = step_deadline();
    const std::int64_t sent_at = clock.now_ns();
    std::size_t written = 0;
    wait_end waited = wait_end::ready;
    const int kind =
        drive([&] { return SSL_write_ex(session.get(), frame.data(), frame.size(), &written); },
              deadline, waited);
    if (kind != SSL_ERROR_NONE) {
        return end_after_ssl_error(kind, waited);
    }
    dns_reply reply;
    if (!read_reply_to(*query, deadline, reply)) {
        return false;
    }
    const double elapsed_ms = static_cast<double>(clock.now_ns() - sent_at) / 1e6;
    if (!reply_meets(reply, request.rule)) {
        result.rcode = reply.rcode;
        return end(dot_status::unwanted_reply);
    }
    ++result.queries_answered;
    if (index == 0) {
        result.first_query_ms = elapsed_ms;
    } else {
        later_total_ms += elapsed_ms;
        result.later_queries_ms = later_total_ms / index;
    }
    return true;
}

} // namespace

dot_status measure_dot(const dot_request& request, dot_result& result) {
    result = dot_result{};
    dot_measurement measurement(request, result);
    bool going = measurement.prepare() && measurement.connect() && measurement.handshake();
    for (std::uint32_t i = 0; going && i < request.query_count; ++i) {
        going = measurement.ask(i);
    }
    if (going) {
        result.status = dot_status::measured;
    } else {
        // Figures of a measurement that did not finish would be read as a
        // server's speed.
        result.handshake_ms = 0;
        result.first_query_ms = 0;
        result.later_queries_ms = 0;
    }
    return result.status;
}

tls_refusal dot_refusal_of(const dot_result& result) {
    const auto reason = [&] {
        switch (result.status) {
        case dot_status::name_refused:
            return probe_failure::tls_name_invalid;
        case dot_status::certificate_refused:
            return probe_failure::certificate_refused;
        case dot_status::tls_failed:
            return probe_failure::tls_failed;
        case dot_status::refused:
            return probe_failure::port_refused;
        case dot_status::silent:
            return probe_failure::port_silent;
        case dot_status::unwanted_reply:
            return probe_failure::invalid_answer;
        case dot_status::measured:
        case dot_status::stopped:
        case dot_status::local_fault:
        case dot_status::unusable:
        case dot_status::trust_store_unusable:
            break;
        }
        return probe_failure::dot_failed;
    }();
    return {reason, result.detail};
}

std::optional<result_code> dot_measurement_end(dot_status status) {
    switch (status) {
    case dot_status::stopped:
        return result_code::stopped;
    case dot_status::local_fault:
        return result_code::local_resource_failed;
    case dot_status::unusable:
        return result_code::ping_dns_failed;
    case dot_status::trust_store_unusable:
        return result_code::setting_invalid;
    case dot_status::measured:
    case dot_status::name_refused:
    case dot_status::unwanted_reply:
    case dot_status::certificate_refused:
    case dot_status::tls_failed:
    case dot_status::refused:
    case dot_status::silent:
        break;
    }
    return std::nullopt;
}
