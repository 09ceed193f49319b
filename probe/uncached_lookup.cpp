#include "probe/uncached_lookup.h"

#include "probe/dns_exchange.h"
#include "probe/probe_timing.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <sys/random.h>

namespace {

constexpr std::string_view label_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
// Bytes at or above this would favour the first letters of the alphabet.
constexpr unsigned fair_byte_limit = 256 - 256 % label_alphabet.size();

constexpr std::uint8_t rcode_noerror = 0;
constexpr std::uint8_t rcode_nxdomain = 3;

enum class lookup_kind { honest, redirect, lost };

lookup_kind classify(const dns_exchange_result& exchange) {
    if (exchange.status != exchange_status::answered) {
        return lookup_kind::lost;
    }
    const dns_reply& reply = exchange.reply;
    // An address for a name that cannot exist is made up, whatever code the
    // reply carries with it.
    if (reply.answering_records > 0) {
        return lookup_kind::redirect;
    }
    if (reply.rcode == rcode_nxdomain) {
        return lookup_kind::honest;
    }
    // NODATA says nothing false; a cut reply might have hidden an address
    // and tells nothing either way.
    if (reply.rcode == rcode_noerror && !reply.truncated) {
        return lookup_kind::honest;
    }
    return lookup_kind::lost;
}

} // namespace

std::optional<std::string> random_uncached_label() {
    std::string label;
    std::array<std::uint8_t, 32> bytes{};
    while (label.size() < uncached_label_length) {
        const auto got = ::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        for (ssize_t i = 0; i < got && label.size() < uncached_label_length; ++i) {
            if (bytes[static_cast<std::size_t>(i)] < fair_byte_limit) {
                label.push_back(
                    label_alphabet[bytes[static_cast<std::size_t>(i)] % label_alphabet.size()]);
            }
        }
    }
    return label;
}

result_code measure_uncached(const uncached_request& request, uncached_result& result) {
    const auto server = dns_server_address(request.address, request.port);
    if (!server) {
        return result_code::ping_dns_failed;
    }
    dns_exchange_request exchange;
    exchange.server = *server;
    // The reply is judged here: an address and NODATA both fail the NXDOMAIN
    // rule but mean opposite things.
    exchange.rule = answer_rule::any_reply;
    exchange.timeout_ms = request.timeout_ms;
    exchange.stop_on(request.stop);
    exchange.clock = &timing_or_system(request.timing);

    uncached_result measured;
    double total_ms = 0;
    for (std::uint32_t i = 0; i < request.count; ++i) {
        const auto label = random_uncached_label();
        if (!label) {
            return result_code::local_resource_failed;
        }
        const std::string name = *label + "." + request.zone;
        exchange.question = dns_question{name};
        const auto outcome = exchange_dns_query(exchange);
        if (const auto end = measurement_end(outcome.status)) {
            return *end;
        }
        switch (classify(outcome)) {
        case lookup_kind::redirect:
            measured.redirects = true;
            total_ms += outcome.elapsed_ms;
            break;
        case lookup_kind::honest:
            total_ms += outcome.elapsed_ms;
            break;
        case lookup_kind::lost:
            ++measured.lost;
            total_ms += request.timeout_ms;
            break;
        }
    }
    if (request.count > 0) {
        measured.uncached_ms = total_ms / request.count;
    }
    result = measured;
    return result_code::success;
}
