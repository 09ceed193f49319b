#pragma once

#include "core/file_descriptor.h"
#include "probe/dns_exchange.h"
#include "probe/ping_dns.h"

#include <chrono>
#include <cstdint>
#include <vector>

// The samples of one probe: fills the pauses between its paced queries with
// short-spaced queries for the same question, on one socket, several in
// flight at once, matched to their replies by ID. Used on one thread.
class gap_sampler {
public:
    gap_sampler(const dns_exchange_request& exchange, const sampling_plan& plan);

    enum class outcome { filled, stopped };

    // Samples until `gap_end`: sends one every spacing while a reply could
    // still come back before it, and waits for the replies of those in
    // flight. A sample that is not answered in time is lost. Returns early
    // (filled) once the plan says enough, or when the socket fails (an ICMP
    // refusal, no route): the paced queries tell the resolver's state then.
    outcome fill(std::chrono::steady_clock::time_point gap_end);

    // A paced query counts as a sample like any other.
    void add_paced(bool answered, double elapsed_ms);

    sample_summary summary() const;

private:
    struct in_flight {
        std::uint16_t id = 0;
        std::vector<std::uint8_t> query;
        std::int64_t sent_ns = 0;
        std::chrono::steady_clock::time_point expires;
    };

    bool open_socket();
    bool send_sample();
    void settle(bool answered, double elapsed_ms);
    void expire(std::chrono::steady_clock::time_point now);
    bool stop_requested() const;

    const dns_exchange_request& exchange;
    const sampling_plan& plan;
    std::chrono::milliseconds reply_wait;
    file_descriptor socket;
    std::vector<in_flight> flight;
    std::vector<double> answered_ms;
    std::uint32_t sent = 0;
    bool finished = false;
    bool socket_tried = false;
};
