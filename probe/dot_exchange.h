#pragma once

#include "core/events/probe_events.h"
#include "core/result_code.h"
#include "core/stop_signal.h"
#include "probe/answer_check.h"
#include "probe/dot_trust_store.h"

#include <cstdint>
#include <optional>
#include <string>

class probe_timing;

// A resolver measured over DNS over TLS: TCP and TLS to its port 853, the
// server's certificate chain and name checked by this program (the system
// resolver of some versions does not check them), then queries on the open
// connection. The handshake is timed apart from the queries, because a
// resolver that answers quickly once connected may still take long to
// connect, and a system resolver keeps its connection open between lookups.
//
// A job loads one trust store and measures each server with it:
//
//     const dot_trust_store trust; // the system's CAs, or a CA file
//     dot_request request;
//     request.address = "192.0.2.1";
//     request.tls_name = "dns.example";
//     request.test_domain = "www.example.com";
//     request.stop = &stop;
//     request.trust = &trust;
//     dot_result result;
//     if (measure_dot(request, result) == dot_status::measured) { ... }
//     else if (const auto end = dot_measurement_end(result.status)) { return *end; }
//     // else: the server is not offered over TLS.

// How a measurement ended. Every outcome but `measured` leaves the server
// unfit to be offered or written as a DNS-over-TLS server.
enum class dot_status {
    measured,             // every query was answered as the rule wants: the figures are set
    unwanted_reply,       // a query got a reply that fails the rule (an error code, no record)
    certificate_refused,  // the chain or the name did not verify: nothing was asked; see `detail`
    tls_failed,           // the server spoke, but no TLS 1.2 or later session came of it, or
                          // its TLS broke later (see `step`); OpenSSL's reason in `detail`
    refused,              // nothing listens, no way leads there, or the server closed or reset
                          // the connection before it answered
    silent,               // a step passed its time-out: see `step`
    stopped,              // a stop request ended it; nothing is known about the server
    local_fault,          // this machine ran out (descriptors, memory, buffers), or has no TLS
                          // context or random ID
    name_refused,         // the TLS name is not one tls_name_fault_of accepts (a wildcard, an
                          // IP literal, a control byte...); `detail` says why; nothing was sent
    unusable,             // the address is no literal, the test domain has no label form, the
                          // count is 0, no trust store is given; nothing was sent
    trust_store_unusable, // the trust store's CA file held no certificate to read; nothing
                          // was sent (a store short of descriptors is a local fault)
};

// Where a measurement that did not end `measured` stopped.
enum class dot_step {
    connect,   // the TCP connection
    handshake, // the TLS handshake with the certificate check
    query,     // a query on the open connection
};

struct dot_request {
    std::string address; // the server: an IPv4 or IPv6 address literal
    std::uint16_t port = 853;
    // The name the certificate must carry, a host name by tls_name_fault_of
    // (never a wildcard or an address literal, so it is only ever matched
    // against the certificate's DNS names). Sent as SNI too.
    std::string tls_name;
    std::string test_domain; // checked by the caller to be a valid DNS name; asked as A
    answer_rule rule = answer_rule::records;
    // The first query is timed alone: it may still carry what follows the
    // handshake (unbound sends two TLS 1.3 session tickets, and the second
    // waits for the client's delayed ACK, about 40 ms on Linux) or a cold
    // cache. The rest are averaged. Sent one after the other without a pause.
    std::uint32_t query_count = 3;
    // Each step gets its own: the TCP connect, the TLS handshake, and each
    // query (its write and its reply). The worst case is (2 + query_count)
    // times this.
    std::int32_t timeout_ms = 1000;
    // Ends the measurement at once (dot_status::stopped). May be null.
    const stop_signal* stop = nullptr;
    // The CAs to trust, loaded once for all the servers of a job; must
    // outlive the call. Null: the request is unusable.
    const dot_trust_store* trust = nullptr;
    // The clock of the figures; null: the system's. Tests script it.
    probe_timing* timing = nullptr;
};

struct dot_result {
    dot_status status = dot_status::silent;
    dot_step step = dot_step::connect; // where it ended; `query` when measured
    // From right before the TCP connect to the end of the TLS handshake,
    // the certificate check included.
    double handshake_ms = 0;
    // From right before the first query's write to right after its reply.
    double first_query_ms = 0;
    // The mean of the other queries, timed like the first; 0 with one query.
    double later_queries_ms = 0;
    std::uint32_t queries_answered = 0; // replies that met the rule, in order
    // Messages on the connection that were no reply to the query asked
    // (another ID, QR clear, another question); they do not end the wait.
    std::uint32_t rejected = 0;
    std::uint8_t rcode = 0; // unwanted_reply: the reply's RCODE
    // certificate_refused: OpenSSL's verify reason ("hostname mismatch",
    // "unable to get local issuer certificate", "certificate has expired");
    // tls_failed and trust_store_unusable: OpenSSL's error text;
    // name_refused: what is wrong with the name.
    std::string detail;
    std::string tls_version; // once the handshake succeeded: "TLSv1.3", "TLSv1.2"
    int error = 0;           // refused and local_fault: the errno that told, when one did
};

// Measures the server: a non-blocking TCP connect and the TLS handshake
// (TLS 1.2 or later, the peer's chain verified against the trust store and
// its name checked against `tls_name`), each waited for in one ppoll of the
// socket and the stop's descriptor; then `query_count` A queries for
// `test_domain`, each with a random ID, framed with their two-byte length on
// the open connection, each reply checked like a UDP probe's (ID, QR, opcode,
// the question) and against `rule`. Returns the status it also stores in
// `result`; the figures are set only when it is `measured`. Uses the
// request's timing for the figures and the steady clock for the time-outs. Blocks the calling
// thread; any number of threads may measure at once. Prints nothing.
dot_status measure_dot(const dot_request& request, dot_result& result);

// What a status ends a caller's job with: stopped, local_resource_failed,
// ping_dns_failed (unusable), setting_invalid (trust_store_unusable); nothing
// when the status says something about the server, and the caller goes on
// without offering it over TLS.
std::optional<result_code> dot_measurement_end(dot_status status);

// Why a server whose measurement ended so is not taken over TLS: a reason of
// the probe's, with the raw words of OpenSSL or of the name check kept in
// `detail`, out of the sentence.
tls_refusal dot_refusal_of(const dot_result& result);
