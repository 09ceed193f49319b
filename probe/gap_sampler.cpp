/*
 * Sends extra DNS queries during the pauses between a probe's paced ones and turns the times of
 * both into a median and a 90th percentile. The loop drops overdue queries, sends the next when it
 * is due, then waits for a datagram until the earliest thing left to do. Replies are paired with
 * queries by ID. The finished flag outlasts a single pause: once it is set, later pauses send
 * nothing.
 */
#include "probe/gap_sampler.h"

#include "probe/datagram_wait.h"
#include "probe/probe_timing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Room for any UDP reply a query without EDNS can draw.
constexpr std::size_t receive_capacity = 4096;

probe_timing& clock_of(const dns_exchange_request& exchange) {
    return exchange.clock != nullptr ? *exchange.clock : system_probe_timing();
}

} // namespace

// Sorts the caller's vector in place, which is why summary() passes a copy. Without answers it
// returns early, so the indexing below never meets an empty vector.
sample_summary summarise_samples(std::uint32_t sent, std::vector<double>& answered_ms) {
    sample_summary summary;
    summary.sent = sent;
    summary.answered = static_cast<std::uint32_t>(answered_ms.size());
    if (answered_ms.empty()) {
        return summary;
    }
    std::sort(answered_ms.begin(), answered_ms.end());
    const std::size_t n = answered_ms.size();
    summary.median_ms =
        n % 2 == 1 ? answered_ms[n / 2] : (answered_ms[n / 2 - 1] + answered_ms[n / 2]) / 2;
    // Nearest rank: the smallest time that at least 90 % of the samples reach.
    const std::size_t rank = (n * 9 + 9) / 10;
    // Adding 9 before dividing by 10 rounds the rank up: 10 samples give 99 / 10 = 9, the ninth
    // smallest, and 11 give 108 / 10 = 10. Ranks count from 1, hence the - 1.
    summary.p90_ms = answered_ms[std::max<std::size_t>(rank, 1) - 1];
    return summary;
}

// Keeps references to both arguments, so they must outlive the sampler.
gap_sampler::gap_sampler(const dns_exchange_request& exchange_, const sampling_plan& plan_)
    : exchange(exchange_), plan(plan_), reply_wait(plan_.reply_wait_ms) {}

// If no sample has been answered yet, an answered paced query sets the wait for later ones: five
// times its own time, kept between the plan's wait and the query time-out. With bounds of 100 and
// 1000 ms, 30 ms gives 150 and 300 ms gives 1000.
void gap_sampler::add_paced(bool answered, double elapsed_ms) {
    if (answered && answered_ms.empty()) {
        // A far resolver's samples must not be given up on sooner than its
        // ordinary answer comes back.
        const auto wait = static_cast<std::int64_t>(elapsed_ms * 5);
        reply_wait = std::chrono::milliseconds(std::clamp<std::int64_t>(
            wait, plan.reply_wait_ms, std::max<std::int64_t>(exchange.timeout_ms, 1)));
    }
    ++sent;
    if (answered) {
        answered_ms.push_back(elapsed_ms);
    }
}

sample_summary gap_sampler::summary() const {
    auto times = answered_ms;
    return summarise_samples(sent, times);
}

bool gap_sampler::stop_requested() const {
    return exchange.stop != nullptr && exchange.stop->load();
}

// Tries once per sampler: after a failure, later calls return false without another attempt.
bool gap_sampler::open_socket() {
    if (socket_tried) {
        return socket.valid();
    }
    socket_tried = true;
    const int family = exchange.server.ss_family;
    socket = file_descriptor(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.valid()) {
        return false;
    }
    const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // Connecting a UDP socket sends nothing; it limits what is received to the server's address
    // and lets an ICMP refusal surface as a socket error.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&exchange.server), length) != 0) {
        socket = file_descriptor();
        return false;
    }
    return true;
}

bool gap_sampler::send_sample() {
    std::optional<std::uint16_t> id;
    // An ID still in flight would make its reply ambiguous.
    for (int tries = 0; tries < 8 && !id; ++tries) {
        id = random_query_id();
        if (!id) {
            return false;
        }
        if (std::any_of(flight.begin(), flight.end(),
                        [&](const in_flight& f) { return f.id == *id; })) {
            id.reset();
        }
    }
    if (!id) {
        return true; // extremely unlikely; skip this slot
    }
    auto query = build_dns_query(exchange.question, *id);
    if (!query) {
        return false;
    }
    in_flight sample;
    sample.id = *id;
    sample.sent_ns = clock_of(exchange).now_ns();
    if (::send(socket.get(), query->data(), query->size(), 0) !=
        static_cast<ssize_t>(query->size())) {
        return false;
    }
    sample.expires = std::chrono::steady_clock::now() + reply_wait;
    sample.query = std::move(*query);
    flight.push_back(std::move(sample));
    ++sent;
    return true;
}

// The sample was counted in sent when it went out, so a lost one changes only the ratio of
// answers. The plan is asked after losses too.
void gap_sampler::settle(bool answered, double elapsed_ms) {
    if (answered) {
        answered_ms.push_back(elapsed_ms);
    }
    if (!finished && plan.enough && plan.enough(summary())) {
        finished = true;
    }
}

void gap_sampler::expire(std::chrono::steady_clock::time_point now) {
    for (auto it = flight.begin(); it != flight.end();) {
        if (it->expires <= now) {
            it = flight.erase(it);
            // settle leaves flight alone, so the iterator that erase returned stays valid.
            settle(false, 0);
        } else {
            ++it;
        }
    }
}

gap_sampler::outcome gap_sampler::fill(std::chrono::steady_clock::time_point gap_end) {
    using clock = std::chrono::steady_clock;
    if (finished || !open_socket()) {
        finished = true;
        return outcome::filled;
    }
    const auto spacing = std::chrono::milliseconds(std::max<std::uint32_t>(plan.spacing_ms, 1));
    // A query sent later could not get its full wait before the gap ends: with a 1000 ms gap and a
    // 150 ms wait, sending stops at 850 ms. A wait longer than the gap sends nothing.
    const auto last_send = gap_end - reply_wait;
    std::array<std::uint8_t, receive_capacity> buffer{};
    int wake_descriptor = exchange.wake_descriptor;
    auto next_send = clock::now();
    for (;;) {
        auto now = clock::now();
        expire(now);
        const bool may_send = !finished && now <= last_send;
        if (may_send && now >= next_send) {
            if (!send_sample()) {
                finished = true;
                // The dropped samples stay counted in sent, so they show up as lost.
                flight.clear();
                return outcome::filled;
            }
            // Keeps to the spacing grid after a small delay, but does not make up missed slots in
            // a burst: with 20 ms spacing, a query due at 100 and sent at 105 puts the next at
            // 120; sent at 150, at 150.
            next_send = std::max(next_send + spacing, now);
            continue;
        }
        if (!may_send && flight.empty()) {
            return outcome::filled;
        }
        if (now >= gap_end) {
            // Only a clock that jumped leaves samples in flight here.
            for (std::size_t i = flight.size(); i > 0; --i) {
                settle(false, 0);
            }
            flight.clear();
            return outcome::filled;
        }
        auto deadline = gap_end;
        if (may_send) {
            deadline = std::min(deadline, next_send);
        }
        for (const auto& f : flight) {
            deadline = std::min(deadline, f.expires);
        }
        const auto waited = await_datagram(socket.get(), buffer, deadline, wake_descriptor);
        switch (waited.what) {
        case datagram_wait_result::kind::timed_out:
            continue;
        case datagram_wait_result::kind::woken:
            if (stop_requested()) {
                return outcome::stopped;
            }
            // No stop was asked for, so the rest of this call waits without the descriptor; if it
            // stayed readable, it would end every wait at once.
            wake_descriptor = -1;
            continue;
        case datagram_wait_result::kind::failed:
            // A refusal answers for every sample in flight; the paced
            // queries see it too.
            for (std::size_t i = flight.size(); i > 0; --i) {
                settle(false, 0);
            }
            flight.clear();
            finished = true;
            return outcome::filled;
        case datagram_wait_result::kind::datagram:
            break;
        }
        const std::int64_t received_ns = clock_of(exchange).now_ns();
        if (waited.length < 2) {
            continue;
        }
        const auto id = static_cast<std::uint16_t>(buffer[0] << 8 | buffer[1]);
        const auto found = std::find_if(flight.begin(), flight.end(),
                                        [&](const in_flight& f) { return f.id == id; });
        if (found == flight.end()) {
            continue; // a late reply to a sample given up on, or a stray
        }
        const auto reply =
            read_reply(std::span<const std::uint8_t>(buffer).first(waited.length), found->query);
        if (!reply) {
            // The sample stays in flight, so its real reply can still arrive until it expires.
            continue;
        }
        const double elapsed = static_cast<double>(received_ns - found->sent_ns) / 1e6;
        // Erasing invalidates found, so the elapsed time is worked out first. A reply that fails
        // the rule settles as unanswered and its time is dropped.
        flight.erase(found);
        settle(reply_meets(*reply, answer_rule::records), elapsed);
    }
}
