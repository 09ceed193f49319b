#pragma once

#include "core/result_code.h"
#include "core/stop_signal.h"
#include "probe/answer_check.h"
#include "probe/dns_query.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/socket.h>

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
// calling thread; any number of threads may call it at once.
dns_exchange_result exchange_dns_query(const dns_exchange_request& request);
