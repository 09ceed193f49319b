/*
 * Runs DNS over TLS measurements through measure_dot and checks the status, the step reached, the
 * counters and the times it leaves in dot_result. The servers range from a bare listener and a
 * plain-text talker, through a scripted TLS server that misbehaves on purpose, to a real unbound
 * in a private network namespace. Tests take a well-formed dot_request from a helper, change what
 * they are about, and measure. Many then pass the result to dot_measurement_end, to see whether it
 * ends the job, and to dot_refusal_of, to see the reason reported. Bounds on elapsed time show
 * whether the time out or something else ended a measurement.
 */
#include "core/file_descriptor.h"
#include "core/stop_signal.h"
#include "probe/dot_exchange.h"
#include "probe_test_support.h"
#include "testing/child_process.h"
#include "testing/network_namespace.h"
#include "testing/scripted_dns_responder.h"
#include "testing/scripted_tls_dns_server.h"
#include "testing/test_certificates.h"
#include "testing/unbound_dot_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The name in the test authority's good certificate.
constexpr const char* certified_name = "localhost";

// A TCP socket listening on 127.0.0.1 that nobody accepts from: the kernel
// completes the handshake, and no byte ever comes back.
class silent_listener {
public:
    // The port stays zero in the address given to bind, so the kernel picks a free one, and
    // getsockname then writes it back into the same structure. A failure at one of these steps
    // throws, so a constructed listener has a usable port.
    silent_listener() : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!socket.valid() ||
            ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket.get(), 8) != 0 ||
            ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        listening_port = ntohs(address.sin_port);
    }

    std::uint16_t port() const { return listening_port; }
    int descriptor() const { return socket.get(); }
    // Whether a connection waits to be accepted.
    bool has_connection() const {
        // A listening socket polls readable once a connection is queued, and the zero time out
        // makes this a look without a wait. Nothing is accepted here, so a queued connection stays
        // visible to later calls.
        pollfd ready{socket.get(), POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

private:
    file_descriptor socket;
    std::uint16_t listening_port = 0;
};

// A listener that answers the first connection with bytes that are no TLS
// record and keeps it open until the test ends.
class plain_text_server {
public:
    // The thread starts while the object is still being constructed. It may use the listener and
    // the flag because both are declared before it and so are already initialised.
    plain_text_server()
        : server([this] {
              // The wait is bounded so that the thread ends, and can be joined, even when no
              // client connects.
              pollfd ready{listener.descriptor(), POLLIN, 0};
              if (::poll(&ready, 1, 20'000) != 1) {
                  return;
              }
              file_descriptor connection(::accept(listener.descriptor(), nullptr, nullptr));
              constexpr std::string_view text = "HTTP/1.0 400 Bad Request\r\n\r\n";
              ::send(connection.get(), text.data(), text.size(), MSG_NOSIGNAL);
              // Holding the connection open leaves the client with the unexpected bytes as its
              // reason to fail; closing early could show it an end of stream or a reset instead.
              while (!done.load()) {
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    // Setting the flag lets the loop in the thread finish; the join follows when the members are
    // destroyed.
    ~plain_text_server() { done = true; }

    std::uint16_t port() const { return listener.port(); }

private:
    silent_listener listener;
    std::atomic<bool> done{false};
    // Must stay the last member: members are destroyed in reverse order, so the thread is joined
    // while the listener and the flag it uses still exist.
    std::jthread server;
};

// The system's store, loaded once for the tests that never get as far as a
// certificate.
const dot_trust_store& system_trust() {
    // A function-local static is built on the first call and lives until the process exits, so
    // requests may keep a pointer to it.
    static const dot_trust_store store;
    return store;
}

// Gives a request that is valid as it stands, so a test that changes one field knows what caused
// the outcome. Fields not set here keep their defaults, among them the query count, which the
// results below show to be 3.
dot_request loopback_request(std::uint16_t port, std::int32_t timeout_ms) {
    dot_request request;
    request.trust = &system_trust();
    request.address = "127.0.0.1";
    request.port = port;
    request.tls_name = certified_name;
    request.test_domain = unbound_dot_server::www_name;
    request.timeout_ms = timeout_ms;
    return request;
}

// Keeps the fraction of a millisecond, so a wait of 299.9 ms is not rounded up to pass a lower
// bound of 300.
double milliseconds_since(steady::time_point start) {
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

TEST(dot_request_check, requests_that_cannot_be_carried_out_send_nothing) {
    // One listener serves the whole table and never accepts, so a connection made by an earlier
    // row would still be queued and fail the check in the rows after it.
    silent_listener listener;
    temporary_folder folder;
    const dot_trust_store missing_file("/nonexistent/ca.pem");
    const dot_trust_store without_certificates(
        folder.write("not-a-ca.pem", "no certificates here\n"));
    struct case_row {
        const char* what;
        std::function<void(dot_request&)> change;
        dot_status status;
        // None means that the status does not end the job; otherwise this is the code the job ends
        // with.
        std::optional<result_code> job_end;
    };
    const case_row rows[] = {
        {"a host name for an address", [](dot_request& r) { r.address = "dns.example"; },
         dot_status::unusable, result_code::ping_dns_failed},
        {"the unspecified address", [](dot_request& r) { r.address = "0.0.0.0"; },
         dot_status::unusable, result_code::ping_dns_failed},
        // A bad name says nothing of the server, so it ends no job.
        {"no TLS name", [](dot_request& r) { r.tls_name.clear(); }, dot_status::name_refused,
         std::nullopt},
        {"a TLS name with an empty label", [](dot_request& r) { r.tls_name = "dot..example"; },
         dot_status::name_refused, std::nullopt},
        {"a test domain with an empty label", [](dot_request& r) { r.test_domain = ".dot.test"; },
         dot_status::unusable, result_code::ping_dns_failed},
        {"no query to ask", [](dot_request& r) { r.query_count = 0; }, dot_status::unusable,
         result_code::ping_dns_failed},
        {"no trust store", [](dot_request& r) { r.trust = nullptr; }, dot_status::unusable,
         result_code::ping_dns_failed},
        {"a CA file that is missing", [&](dot_request& r) { r.trust = &missing_file; },
         dot_status::trust_store_unusable, result_code::setting_invalid},
        {"a CA file without certificates", [&](dot_request& r) { r.trust = &without_certificates; },
         dot_status::trust_store_unusable, result_code::setting_invalid},
    };
    // Without a ready system store, the rows about addresses, names and counts could fail because
    // of the store and not because of the field they change.
    ASSERT_EQ(system_trust().status(), dot_trust_store::state::ready) << system_trust().detail();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto request = loopback_request(listener.port(), 1000);
        row.change(request);
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), row.status);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(dot_measurement_end(result.status), row.job_end);
        if (row.status == dot_status::trust_store_unusable) {
            EXPECT_NE(result.detail, "");
        }
        EXPECT_FALSE(listener.has_connection());
    }
}

TEST(dot_connection, nothing_listening_is_refused_without_waiting_for_the_time_out) {
    // Binding a listener and letting it go yields a port number that was free a moment ago, with
    // nothing listening on it any more.
    std::uint16_t closed_port = 0;
    {
        silent_listener taken_then_freed;
        closed_port = taken_then_freed.port();
    }
    const auto start = steady::now();
    dot_result result;
    // The time out of 30 s lies well above the 10 s bound below, so passing that bound shows that
    // the refusal itself ended the measurement.
    EXPECT_EQ(measure_dot(loopback_request(closed_port, 30'000), result), dot_status::refused);
    EXPECT_LT(milliseconds_since(start), 10'000);
    EXPECT_EQ(result.step, dot_step::connect);
    EXPECT_EQ(result.error, ECONNREFUSED);
    EXPECT_EQ(dot_measurement_end(result.status), std::nullopt);
    EXPECT_EQ(dot_refusal_of(result).reason, probe_failure::port_refused);
}

TEST(dot_connection, a_listener_that_never_speaks_tls_is_silent_after_the_time_out) {
    silent_listener listener;
    const auto start = steady::now();
    dot_result result;
    EXPECT_EQ(measure_dot(loopback_request(listener.port(), 300), result), dot_status::silent);
    const double waited = milliseconds_since(start);
    // The lower bound shows that the full 300 ms were granted; the upper one is loose, to leave
    // room for a slow machine.
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 10'000);
    // The kernel completes the TCP connection without an accept, so the connect step succeeds and
    // the silence falls in the handshake. The handshake time stays 0 because the handshake never
    // finished.
    EXPECT_EQ(result.step, dot_step::handshake);
    EXPECT_EQ(result.handshake_ms, 0);
    EXPECT_EQ(dot_refusal_of(result).reason, probe_failure::port_silent);
}

TEST(dot_connection, a_server_that_answers_without_tls_fails_the_handshake) {
    plain_text_server server;
    dot_result result;
    EXPECT_EQ(measure_dot(loopback_request(server.port(), 10'000), result), dot_status::tls_failed);
    EXPECT_EQ(result.step, dot_step::handshake);
    EXPECT_NE(result.detail, "");
    // OpenSSL's words stay the detail of the probe's reason.
    EXPECT_EQ(dot_refusal_of(result), (tls_refusal{probe_failure::tls_failed, result.detail}));
}

TEST(dot_connection, a_stop_ends_the_measurement_before_or_during_the_handshake) {
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "stop during the handshake" : "stop before the start");
        silent_listener listener;
        stop_signal stop;
        // With 60 s to run and a bound of 10 s below, neither case can pass by way of the time
        // out.
        auto request = loopback_request(listener.port(), 60'000);
        request.stop = &stop;
        if (!during) {
            stop.request();
        }
        // Declared after the stop signal, so it is joined before the signal it refers to is
        // destroyed. When the stop has already been requested, the thread has nothing to do.
        std::jthread stopper([&stop, during] {
            if (during) {
                // The pause gives the measurement time to connect and reach the handshake; the
                // check for a queued connection at the end relies on that.
                std::this_thread::sleep_for(100ms);
                stop.request();
            }
        });
        const auto start = steady::now();
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), dot_status::stopped);
        EXPECT_LT(milliseconds_since(start), 10'000);
        EXPECT_EQ(dot_measurement_end(result.status), result_code::stopped);
        // A stop that came first leaves the server untouched.
        EXPECT_EQ(listener.has_connection(), during);
    }
}

TEST(dot_connection, no_free_descriptor_is_a_local_fault) {
    silent_listener listener;
    const test_certificates certificates;
    // Building the request also loads the system store while descriptors are still available, so
    // the first check meets the shortage in the measurement and not in loading certificates.
    auto request = loopback_request(listener.port(), 1000);
    EXPECT_EQ(check_without_free_descriptors([&] {
                  dot_result result;
                  return measure_dot(request, result) == dot_status::local_fault &&
                         dot_measurement_end(result.status) == result_code::local_resource_failed;
              }),
              "");
    // Not an unreadable CA file, which would end the job as a bad setting.
    EXPECT_EQ(check_without_free_descriptors([&] {
                  // Here the store is loaded inside the check, so the shortage hits the reading of
                  // the CA file. The store must report that as lack of resources, and the
                  // measurement must pass it on as a local fault and not as an unusable store.
                  const dot_trust_store store(certificates.authority());
                  dot_result result;
                  request.trust = &store;
                  return store.status() == dot_trust_store::state::out_of_resources &&
                         measure_dot(request, result) == dot_status::local_fault;
              }),
              "");
}

// Servers that break the rules a real one keeps: replies with another ID,
// hang-ups, silence after a good start. No root needed: an ephemeral port on
// 127.0.0.1.
TEST(dot_against_scripted_server, what_comes_back_on_the_connection_is_checked) {
    using plan = scripted_tls_dns_server::plan;
    using responder = scripted_dns_responder;
    // The ID is the first two bytes of a DNS message, high byte first.
    const auto query_id = [](std::span<const std::uint8_t> query) {
        return static_cast<std::uint16_t>(query[0] << 8 | query[1]);
    };
    struct case_row {
        const char* what;
        scripted_tls_dns_server::script behaviour;
        dot_status status;
        // Replies accepted and replies thrown away are counted apart. A rejected reply does not
        // end the wait for the right one, so three queries with one bad reply before each right
        // one give 3 and 3.
        std::uint32_t answered;
        std::uint32_t rejected;
    };
    const case_row rows[] = {
        {"a reply with another ID before each right one",
         [&](std::span<const std::uint8_t> query, std::size_t) {
             const auto right = responder::answer(query);
             // Flipping the highest and the lowest bit changes both bytes of the ID, 0x1234
             // becoming 0x9235, so comparing either byte alone is enough to notice.
             return plan{{responder::with_id(right, query_id(query) ^ 0x8001), right}};
         },
         dot_status::measured, 3, 3},
        {"a message too short for a header before each right one",
         [](std::span<const std::uint8_t> query, std::size_t) {
             // Five bytes keep the right ID but fall short of the 12-byte header, so a matching ID
             // alone must not get a message accepted.
             return plan{{{query.begin(), query.begin() + 5}, responder::answer(query)}};
         },
         dot_status::measured, 3, 3},
        {"a hang-up on the first query",
         [](std::span<const std::uint8_t>, std::size_t) {
             return plan{{}, true};
         },
         dot_status::refused, 0, 0},
        {"a hang-up after a reply with another ID",
         [&](std::span<const std::uint8_t> query, std::size_t) {
             // The bad reply is counted before the connection closes, hence one rejected, while
             // the status still reports the hang-up.
             return plan{{responder::with_id(responder::answer(query), query_id(query) ^ 1)}, true};
         },
         dot_status::refused, 0, 1},
        {"silence after the first reply",
         [](std::span<const std::uint8_t> query, std::size_t index) {
             // The index counts queries from 0. An empty plan sends nothing and does not hang up,
             // so the second query runs into the time out with one answer already counted.
             return index == 0 ? plan{{responder::answer(query)}} : plan{};
         },
         dot_status::silent, 1, 0},
    };
    const test_certificates certificates;
    const dot_trust_store authority(certificates.authority());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scripted_tls_dns_server server(certificates.good(), row.behaviour);
        // The row that falls silent waits this time out in full, so it is kept short.
        auto request = loopback_request(server.port(), 500);
        request.trust = &authority;
        const auto start = steady::now();
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), row.status) << result.detail;
        EXPECT_LT(milliseconds_since(start), 10'000);
        // Holds for the failing rows too: the certificate is good and its authority is trusted, so
        // the handshake succeeds and what goes wrong belongs to the queries.
        EXPECT_EQ(result.step, dot_step::query);
        EXPECT_EQ(result.queries_answered, row.answered);
        EXPECT_EQ(result.rejected, row.rejected);
    }
}

// A real unbound serving DNS over TLS on the well-known ports of 127.0.0.53
// and ::1, inside a network namespace of the test's own (ctest runs one
// process per test), with the good certificate of a test authority.
class dot_against_unbound : public ::testing::Test {
protected:
    static constexpr const char* ipv4_address = "127.0.0.53";

    // The namespace comes first because the server has to start inside it, and a machine that does
    // not permit one skips the test instead of failing it. The authority is loaded from the
    // certificates, and the server is started last with the matching certificate and key.
    void SetUp() override {
        if (const auto failure = enter_private_network_namespace(); !failure.empty()) {
            GTEST_SKIP() << failure;
        }
        certificates = std::make_unique<test_certificates>();
        authority = std::make_unique<dot_trust_store>(certificates->authority());
        ASSERT_EQ(authority->status(), dot_trust_store::state::ready) << authority->detail();
        unbound_dot_server::options settings;
        settings.addresses = {ipv4_address, "::1"};
        settings.certificate = certificates->good().certificate;
        settings.key = certificates->good().key;
        server = std::make_unique<unbound_dot_server>(settings);
    }

    // Differs from the loopback helper in trusting the test authority and in leaving the port at
    // its default, since this server listens on the well-known one.
    dot_request request_to(const std::string& address) const {
        dot_request request;
        request.address = address;
        request.tls_name = certified_name;
        request.test_domain = unbound_dot_server::www_name;
        request.trust = authority.get();
        request.timeout_ms = 5000;
        return request;
    }

    // Destruction runs in reverse, so the server goes before the authority and the certificates it
    // was started with.
    std::unique_ptr<test_certificates> certificates;
    std::unique_ptr<dot_trust_store> authority;
    std::unique_ptr<unbound_dot_server> server;
};

TEST_F(dot_against_unbound, a_trusted_server_is_measured_over_either_family) {
    for (const char* address : {ipv4_address, "::1"}) {
        SCOPED_TRACE(address);
        dot_result result;
        ASSERT_EQ(measure_dot(request_to(address), result), dot_status::measured)
            << result.detail << " errno " << result.error;
        EXPECT_EQ(result.step, dot_step::query);
        EXPECT_EQ(result.queries_answered, 3u);
        EXPECT_EQ(result.rejected, 0u);
        EXPECT_TRUE(result.tls_version == "TLSv1.3" || result.tls_version == "TLSv1.2")
            << result.tls_version;
        // The real clock is used here, so the figures can only be bounded: above zero, and below
        // the time out of 5000 ms.
        for (const double figure :
             {result.handshake_ms, result.first_query_ms, result.later_queries_ms}) {
            EXPECT_GT(figure, 0);
            EXPECT_LT(figure, 5000);
        }
        EXPECT_EQ(dot_measurement_end(result.status), std::nullopt);
    }
}

TEST_F(dot_against_unbound, the_figures_come_from_the_probe_clock) {
    struct case_row {
        std::uint32_t queries;
        std::vector<std::int64_t>
            readings_ns; // connect, handshake done, then per query: send, reply
        double handshake_ms, first_ms, later_ms;
    };
    // In the first row the handshake takes 7 - 0 = 7 ms and the first query 12 - 10 = 2 ms. The
    // later ones take 21 - 20 = 1 and 34 - 30 = 4, whose mean is 2.5. In the second row there is
    // no later query, so that figure stays 0. A run needs two readings plus two per query, 8 and 4
    // here, so an extra clock reading in the probe would shift the figures.
    const case_row rows[] = {
        {3,
         {0, 7'000'000, 10'000'000, 12'000'000, 20'000'000, 21'000'000, 30'000'000, 34'000'000},
         7,
         2,
         2.5},
        {1, {100'000'000, 105'500'000, 106'000'000, 109'000'000}, 5.5, 3, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.queries << " queries");
        // The server and its replies are real and just the clock is scripted, so the expected
        // figures can be exact. Each row needs a fresh clock because its readings are used up in
        // order.
        scripted_timing clock(row.readings_ns);
        auto request = request_to(ipv4_address);
        request.query_count = row.queries;
        request.timing = &clock;
        dot_result result;
        ASSERT_EQ(measure_dot(request, result), dot_status::measured) << result.detail;
        EXPECT_DOUBLE_EQ(result.handshake_ms, row.handshake_ms);
        EXPECT_DOUBLE_EQ(result.first_query_ms, row.first_ms);
        EXPECT_DOUBLE_EQ(result.later_queries_ms, row.later_ms);
        EXPECT_EQ(result.queries_answered, row.queries);
    }
}

// The check the system resolver leaves out: a server whose certificate does
// not verify is refused in the handshake, before any query, whatever it would
// answer.
TEST_F(dot_against_unbound, a_server_that_fails_the_certificate_check_is_refused) {
    struct case_row {
        const char* what;
        const char* address;
        const char* tls_name;
        const dot_trust_store* trust;
        const char* reason;
    };
    // This store holds a readable certificate that did not sign the server's, so it loads properly
    // and the refusal comes from verification, not from an unusable store.
    const dot_trust_store other_authority(certificates->self_signed().certificate);
    const case_row rows[] = {
        {"another name than the certificate's", ipv4_address, "dot.other.example", authority.get(),
         "hostname mismatch"},
        {"an authority missing from the given store", ipv4_address, certified_name,
         &other_authority, "unable to get local issuer certificate"},
        {"an authority missing from the system store", "::1", certified_name, &system_trust(),
         "unable to get local issuer certificate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto request = request_to(row.address);
        request.tls_name = row.tls_name;
        request.trust = row.trust;
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), dot_status::certificate_refused);
        // The text is OpenSSL's own wording for the verification error, compared in full, so it
        // also tells a wrong name from an unknown issuer, which share one status.
        EXPECT_EQ(result.detail, row.reason);
        EXPECT_EQ(result.step, dot_step::handshake);
        // No answer and no handshake time: the refusal came before the handshake counted as done,
        // so no query was sent.
        EXPECT_EQ(result.queries_answered, 0u);
        EXPECT_EQ(result.handshake_ms, 0);
        EXPECT_EQ(dot_measurement_end(result.status), std::nullopt);
        EXPECT_EQ(dot_refusal_of(result),
                  (tls_refusal{probe_failure::certificate_refused, row.reason}));
    }
}

// Each of these names is one OpenSSL would verify against the good
// certificate (IP:127.0.0.1, DNS:localhost) in some form: cut at its NUL,
// matched against an IP entry, or as a pattern. None is a server's name, so
// none is verified, and nothing is sent; a plain name still is.
TEST_F(dot_against_unbound, only_a_host_name_is_ever_verified) {
    using namespace std::string_literals;
    // The s suffix on the name with a NUL keeps the bytes after it; a plain literal would end
    // there and test the valid name localhost. The upper-case row shows that case does not matter
    // in matching the certificate.
    const struct {
        std::string tls_name;
        dot_status status;
    } rows[] = {
        {"localhost", dot_status::measured},
        {"LOCALHOST", dot_status::measured},
        {"localhost\0.evil.test"s, dot_status::name_refused},
        {"localhost\x1b[2J", dot_status::name_refused},
        {"127.0.0.1", dot_status::name_refused},
        {"::1", dot_status::name_refused},
        {"*", dot_status::name_refused},
        {"localhost.", dot_status::name_refused},
    };
    for (const auto& row : rows) {
        // Prints the NUL and the escape character in readable form, so a failure message neither
        // ends early nor sends control codes to the terminal.
        SCOPED_TRACE(testing::PrintToString(row.tls_name));
        auto request = request_to(ipv4_address);
        request.tls_name = row.tls_name;
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), row.status) << result.detail;
        if (row.status == dot_status::name_refused) {
            EXPECT_NE(result.detail, "");
            // The step is still the first one because the name is checked before a connection is
            // tried.
            EXPECT_EQ(result.step, dot_step::connect);
            EXPECT_EQ(result.handshake_ms, 0);
            EXPECT_EQ(dot_measurement_end(result.status), std::nullopt);
            EXPECT_EQ(dot_refusal_of(result),
                      (tls_refusal{probe_failure::tls_name_invalid, result.detail}));
        }
    }
}

TEST_F(dot_against_unbound, replies_are_held_to_the_answer_rule) {
    struct case_row {
        const char* name;
        answer_rule rule;
        dot_status status;
        std::uint32_t answered;
        std::uint8_t rcode; // kept for an unwanted reply only
    };
    // The same reply is judged differently by rule: the missing name gives code 3, NXDOMAIN, which
    // fails where records are wanted and counts as an answer where NXDOMAIN is. The txt name gives
    // code 0 and is still unwanted under the records rule, so a successful code alone does not
    // satisfy it.
    const case_row rows[] = {
        {"missing.dot.test", answer_rule::records, dot_status::unwanted_reply, 0, 3},
        {"missing.dot.test", answer_rule::nxdomain, dot_status::measured, 3, 0},
        {"txt.dot.test", answer_rule::records, dot_status::unwanted_reply, 0, 0},
        {"txt.dot.test", answer_rule::any_reply, dot_status::measured, 3, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " rule " << static_cast<int>(row.rule));
        auto request = request_to(ipv4_address);
        request.test_domain = row.name;
        request.rule = row.rule;
        dot_result result;
        EXPECT_EQ(measure_dot(request, result), row.status) << result.detail;
        // An unwanted reply ends the measurement at the first query and does not count as
        // answered, hence 0 and not 1.
        EXPECT_EQ(result.queries_answered, row.answered);
        EXPECT_EQ(result.rcode, row.rcode);
        if (row.status == dot_status::unwanted_reply) {
            EXPECT_EQ(dot_refusal_of(result).reason, probe_failure::invalid_answer);
        }
    }
}

} // namespace
