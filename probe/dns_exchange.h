#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"
#include "probe/answer_check.h"
#include "probe/dns_query.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <sys/socket.h>
#include <vector>

class probe_timing;

// The measurement core: one DNS query over UDP, timed, with an outcome that
// keeps a resolver's silence apart from this machine's own trouble. Prints
// nothing; the console program and the selector build on it.

enum class exchange_status {
    answered,    // a reply to the query came back: see `reply` and `wanted`
    silent,      // no reply before the time-out; datagrams that were no reply do not end the wait
    stopped,     // a stop request ended it; nothing is known about the resolver
    refused,     // this resolver cannot be asked from here: an ICMP error came back
                 // (nothing listens, a router or its host refused), or this host has
                 // no way there (no route, a prohibit or blackhole route, broadcast)
    local_fault, // this machine ran out: no descriptor, memory or buffer; no random ID
    unusable,    // the question has no label form or the address no family; nothing was sent
};

// Where an exchange that could not wait for its answer failed, so that a
// caller can name the step (none once the query went out). The status says
// whose fault it was: socket, connect and send as for a plain question; a
// socket setting the socket refuses is the request's (unusable, unless the
// machine ran out); a relay that cannot connect is a way that is closed
// (refused), a query it cannot frame the request's (unusable).
enum class exchange_step {
    none,
    socket,        // no socket to send from
    send_timeout,  // the socket refused the send time-out
    hop_limit,     // ... the TTL or hop limit
    dont_fragment, // ... the don't-fragment setting
    connect,       // no way to the server
    relay,         // the relay could not connect or frame the query; it has said why
    send,          // the query did not go out whole
};

// A relay on the way to the server (the console's SOCKS5): it takes over the
// connect step and frames what goes out and what comes back.
class exchange_relay {
public:
    virtual ~exchange_relay() = default;
    // Connects the datagram socket to the relay; false when it could not.
    virtual bool connect(int socket) = 0;
    // The bytes to send for `query`, the relay's header in front; nothing when
    // they cannot be made.
    virtual std::optional<std::span<const std::uint8_t>>
    frame(std::span<const std::uint8_t> query) = 0;
    // Moves the message inside a received datagram to its start and returns
    // its length; nothing when the relay's header is not acceptable.
    virtual std::optional<std::size_t> unframe(std::span<std::uint8_t> datagram) = 0;
};

// One datagram as a caller that reads datagrams itself gets it.
struct received_datagram {
    std::span<std::uint8_t> message; // inside the receive buffer, after any relay header
    std::size_t received_length = 0; // the bytes kept of the datagram, relay header included
    std::size_t cut = 0;             // the bytes the receive buffer had no room for
    bool relay_header_bad = false;   // `message` is then the whole datagram
    double elapsed_ms = 0;           // from right before the send to right after the receipt
};

// What such a caller makes of a datagram.
enum class datagram_verdict {
    answer,       // the answer: the exchange is answered
    keep_waiting, // no answer: the wait goes on
    give_up,      // no answer, and the wait ends here: the exchange is silent
};

struct dns_exchange_request {
    sockaddr_storage server{}; // IPv4 or IPv6, port included
    dns_question question;     // the name must outlive the call
    answer_rule rule = answer_rule::records;
    std::int32_t timeout_ms = 500;
    // The stop flag, and the descriptor that becomes readable when it is set
    // (-1: none; the flag is then looked at only before the query is sent).
    const std::atomic<bool>* stop = nullptr;
    int wake_descriptor = -1;
    probe_timing* clock = nullptr; // null: the system's steady clock
    // Ask with an EDNS OPT record whose DO bit asks for DNSSEC records: a
    // validating resolver then says in AD whether it validated the answer.
    bool dnssec_ok = false;

    // What a caller that shapes its own query sets (the console's DNS ping);
    // each left as it is keeps the plain exchange above.
    // The bytes to send as they are, ID included, in place of a query for
    // `question` with a random ID. They must outlive the call.
    std::optional<std::span<const std::uint8_t>> query;
    std::span<std::uint8_t> receive_buffer; // empty: the engine's own 4,096 bytes
    int socket_family = AF_UNSPEC;          // AF_UNSPEC: the server's
    int raw_protocol = -1;                  // 0 or more: a raw IP socket of it (CAP_NET_RAW)
    std::int32_t send_timeout_ms = 0;       // 0: a send may block
    int hop_limit = 0;                      // TTL or IPv6 hop limit; 0: the system's
    bool dont_fragment = false;             // IPv4's don't-fragment bit (path MTU discovery)
    exchange_relay* relay = nullptr;        // the way to the server; `server` is then not used
    // Reads every datagram in place of the reply check (`reply` and `wanted`
    // then stay as they are).
    std::function<datagram_verdict(const received_datagram&)> read_datagram;
    // Asked before every wait and whenever the wake descriptor is readable, in
    // place of `stop`. When it answers false it must have drained the
    // descriptor, which the wait then goes on polling.
    std::function<bool()> stop_requested;
    // The time-out counts afresh after every datagram that did not end the
    // wait, as a socket's receive time-out does.
    bool timeout_per_datagram = false;

    // Takes both from a stop signal (null: none).
    void stop_on(const stop_signal* signal) {
        stop = signal != nullptr ? &signal->as_flag() : nullptr;
        wake_descriptor = signal != nullptr ? signal->descriptor() : -1;
    }
};

struct dns_exchange_result {
    exchange_status status = exchange_status::silent;
    // answered: from right before the send to right after the receipt of the
    // reply; silent: the time waited.
    double elapsed_ms = 0;
    dns_reply reply;     // answered only
    bool wanted = false; // answered, and the reply meets the request's rule
    // Datagrams that came from the server during the wait but were no reply
    // to this query (another ID, QR clear, another opcode, too short, another
    // question).
    std::size_t rejected = 0;
    int error = 0; // refused and local_fault: the errno that told
    exchange_step failed_at = exchange_step::none;
};

// The socket address of an IPv4 or IPv6 address literal (no names, no
// brackets) with `port`; nothing for other text and for the unspecified
// addresses 0.0.0.0 and ::.
std::optional<sockaddr_storage> dns_server_address(std::string_view literal,
                                                   std::uint16_t port = 53);

// What an exchange's status ends a measurement with, for the measurements
// built on the core: stopped, local_resource_failed, ping_dns_failed (an
// unusable question or address); nothing when the status says something
// about the resolver (answered, silent, refused) and the measurement goes on.
std::optional<result_code> measurement_end(exchange_status status);

// A query ID from the kernel's random source; nothing when it has none to give.
std::optional<std::uint16_t> random_query_id();

// Opens a UDP socket to the server, sends a recursive query for the question
// with a random ID, and waits up to the time-out in one poll of the socket
// and the wake descriptor. A datagram that is no reply to the query is
// counted in `rejected` and the wait goes on for the time left. Blocks the
// calling thread; any number of threads may call it at once. A request that
// sets the fields of a shaped query gets the same socket, clock and wait with
// its own bytes, socket settings, relay and reading of the datagrams.
dns_exchange_result exchange_dns_query(const dns_exchange_request& request);

// `query` with an OPT record appended that carries the DO bit and a payload
// size of 1232 bytes (ARCOUNT one more).
void add_dnssec_ok(std::vector<std::uint8_t>& query);
