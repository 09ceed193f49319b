/*
 * Measures a resolver by asking it the same question several times, a pause apart, and averaging
 * the reply times. The yes-or-no check builds on the whole-millisecond average, which builds on
 * the exact one. With a sampling plan, the pauses carry extra queries whose summary is reported
 * separately and does not enter the average.
 */
#include "probe/ping_dns.h"

#include "probe/dns_exchange.h"
#include "probe/gap_sampler.h"
#include "probe/probe_timing.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Addresses in the list are short; a longer one is refused before any probe,
// as the selector has always done.
constexpr std::size_t longest_address = 63;
// The engine's pause between queries, unless a query took longer.
constexpr std::uint32_t pause_ms = 1000;

} // namespace

// Writes the average only on success. An unwanted reply does not end the loop: the remaining
// queries still run, and the failure is returned after them.
result_code ping_dns_exact(const ping_dns_request& request, double& average_ms) {
    if (request.address.size() > longest_address) {
        return result_code::ping_dns_failed;
    }
    const auto server = dns_server_address(request.address);
    if (!server) {
        return result_code::ping_dns_failed;
    }
    probe_timing& timing = timing_or_system(request.timing);
    dns_exchange_request exchange;
    exchange.server = *server;
    exchange.question = dns_question{request.test_domain};
    exchange.rule = answer_rule::records;
    exchange.timeout_ms = request.timeout_ms;
    exchange.stop_on(request.stop);
    exchange.clock = &timing;
    const pause_stop pause{exchange.wake_descriptor, [&request] {
                               return request.stop != nullptr && request.stop->requested();
                           }};

    // The sampler refers to exchange rather than copying it, so exchange is filled in first and
    // lives as long.
    std::optional<gap_sampler> sampler;
    if (request.sampling != nullptr) {
        sampler.emplace(exchange, *request.sampling);
    }
    // Zero queries count as a failure, which also keeps the division at the end from dividing by
    // zero.
    bool all_wanted = request.queries > 0;
    double total_ms = 0;
    for (std::uint32_t i = 0; i < request.queries; ++i) {
        const auto result = exchange_dns_query(exchange);
        if (const auto end = measurement_end(result.status)) {
            return *end;
        }
        const bool wanted = result.status == exchange_status::answered && result.wanted;
        if (wanted) {
            total_ms += result.elapsed_ms;
        } else {
            all_wanted = false;
        }
        if (sampler) {
            // Comes before the pause is filled, so that the first answer can already set how long
            // the samples in it are waited for.
            sampler->add_paced(wanted, result.elapsed_ms);
        }
        // No pause follows the last query or one that took over 1000 ms: three queries of 20 ms
        // make two pauses, about 2060 ms in all.
        if (i + 1 < request.queries && result.elapsed_ms <= pause_ms) {
            if (sampler) {
                // The pause keeps its length: the samples fill it, then the
                // rest of it is waited out.
                const auto start = std::chrono::steady_clock::now();
                const auto gap_end = start + std::chrono::milliseconds(pause_ms);
                if (sampler->fill(gap_end) == gap_sampler::outcome::stopped) {
                    return result_code::stopped;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    gap_end - std::chrono::steady_clock::now());
                // The remainder is negative if the samples overran the gap, and the unsigned cast
                // would turn that into a very long sleep.
                if (left.count() > 0) {
                    timing.sleep_ms(static_cast<std::uint32_t>(left.count()), pause);
                }
            } else {
                timing.sleep_ms(pause_ms, pause);
            }
        }
        // Also checked after the last query, so a stop at that point discards the finished
        // figures.
        if (pause.stop_requested()) {
            return result_code::stopped;
        }
    }
    // Stored before the failure check, so the caller gets the samples even when a paced query
    // failed.
    if (sampler && request.samples != nullptr) {
        *request.samples = sampler->summary();
    }
    if (!all_wanted) {
        return result_code::ping_dns_failed;
    }
    average_ms = total_ms / request.queries;
    return result_code::success;
}

result_code ping_dns(const ping_dns_request& request, std::uint32_t& average_ms) {
    double average = 0;
    if (const auto result = ping_dns_exact(request, average); result != result_code::success) {
        return result;
    }
    // Drops the fraction, so 12.9 becomes 12 and 0.4 becomes 0. The cap is needed because
    // converting a double beyond the integer's range is undefined.
    average_ms = average >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
                     ? std::numeric_limits<std::uint32_t>::max()
                     : static_cast<std::uint32_t>(std::trunc(average));
    return result_code::success;
}

// One success in three tries is enough. With a single query per try there is no pause between
// them. A stop returns false just as silence does, so a caller that must tell them apart has to
// check the stop itself.
bool dns_server_answers(const std::string& address, const std::string& test_domain,
                        const stop_signal* stop) {
    constexpr int tries = 3;
    ping_dns_request request{address, test_domain, stop};
    request.queries = 1;
    request.timeout_ms = 1000;
    for (int i = 0; i < tries; ++i) {
        std::uint32_t average_ms = 0;
        switch (ping_dns(request, average_ms)) {
        case result_code::success:
            return true;
        case result_code::stopped:
            return false;
        default:
            break;
        }
    }
    return false;
}
