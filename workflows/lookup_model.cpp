/*
 * Estimates what a lookup costs through a stub resolver that asks its servers in turn, round after
 * round. The stub's timeout and attempts come from the DNS mode or the resolv.conf text; the
 * expected time is then worked out for cached and uncached names and blended into one figure, in
 * milliseconds.
 */
#include "workflows/lookup_model.h"

#include <algorithm>
#include <charconv>

namespace workflows {
namespace {

constexpr std::string_view resolved_mode = "systemd-resolved";

// The value of `key:` in an options line's word, when the word is one.
bool option_value(std::string_view word, std::string_view key, unsigned& value) {
    if (word.substr(0, key.size()) != key) {
        return false;
    }
    const auto digits = word.substr(key.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be a number: "timeout:3s" and "timeout:" are both refused, as is a value
    // too large for unsigned.
    return error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

stub_model stub_model_of(std::string_view dns_mode, std::string_view resolv_conf) {
    stub_model model;
    if (dns_mode == resolved_mode) {
        model.kind = stub_kind::resolved;
        model.timeout_ms = resolved_retransmit_ms;
        model.attempts = resolved_attempts;
        return model;
    }
    // Reads line by line, the last one with or without a newline. A later valid option replaces an
    // earlier one.
    while (!resolv_conf.empty()) {
        const auto end = resolv_conf.find('\n');
        std::string_view line = resolv_conf.substr(0, end);
        resolv_conf =
            end == std::string_view::npos ? std::string_view() : resolv_conf.substr(end + 1);
        const auto words_at = line.find_first_not_of(" \t");
        if (words_at == std::string_view::npos || line.substr(words_at, 7) != "options") {
            continue;
        }
        line.remove_prefix(words_at + 7);
        while (!line.empty()) {
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) {
                break;
            }
            line.remove_prefix(start);
            const auto word = line.substr(0, line.find_first_of(" \t"));
            line.remove_prefix(word.size());
            unsigned value = 0;
            if (option_value(word, "timeout:", value)) {
                // Seconds to milliseconds after clamping: 0 gives 1000, 60 gives 30000.
                model.timeout_ms = std::clamp(value, 1u, 30u) * 1000;
            } else if (option_value(word, "attempts:", value)) {
                model.attempts = std::clamp(value, 1u, 5u);
            }
        }
    }
    return model;
}

std::string stub_model_text(const stub_model& model) {
    return std::string(model.kind == stub_kind::resolved ? "systemd-resolved" : "glibc") + " " +
           std::to_string(model.timeout_ms) + "ms×" + std::to_string(model.attempts);
}

double expected_lookup_ms(const std::vector<server_cost>& servers, const stub_model& model) {
    double expected = 0;
    double all_lost_so_far = 1;
    // Zero attempts still count as one round.
    for (std::uint32_t round = 0; round < std::max(model.attempts, 1u); ++round) {
        for (const auto& server : servers) {
            const double loss = std::clamp(server.loss, 0.0, 1.0);
            // Each server is weighted by the chance that all asked before it were lost. With one
            // round, a 5000 ms timeout, a first server at 20 ms losing 0.1 and a second at 30 ms
            // losing none: 18 + 500, then 0.1 × 30, gives 521.
            expected += all_lost_so_far * ((1 - loss) * server.answer_ms + loss * model.timeout_ms);
            all_lost_so_far *= loss;
        }
    }
    return expected;
}

double expected_figure(const std::vector<resolver_costs>& servers, const stub_model& model) {
    if (servers.empty()) {
        return 0;
    }
    std::vector<server_cost> cached;
    std::vector<server_cost> uncached;
    for (const auto& server : servers) {
        cached.push_back(server.cached);
        // A backup without uncached figures is taken to answer misses as
        // fast as it answers hits: nothing better is known of it.
        uncached.push_back(server.uncached_measured ? server.uncached : server.cached);
    }
    const double hit = expected_lookup_ms(cached, model);
    // Without uncached figures for the first server there is no miss cost to blend, so the cached
    // figure stands alone.
    if (!servers.front().uncached_measured) {
        return hit;
    }
    return cached_share * hit + (1 - cached_share) * expected_lookup_ms(uncached, model);
}

// Leans on the median but lets a slow tail count: 10 and 50 give 7 + 15 = 22.
double cached_answer_ms(double median_ms, double tail_ms) {
    return 0.7 * median_ms + 0.3 * tail_ms;
}

} // namespace workflows
