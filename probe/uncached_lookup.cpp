/*
 * Times how a resolver handles names it should not have cached and notes whether it invents
 * addresses for them. measure_uncached sets up one exchange, sends the zone's names through it one
 * after the other, then those from nowhere_questions, and sorts each outcome with classify, whose
 * verdict decides which counters and sums it enters. The label makers draw from the kernel's
 * random source, drop bytes that would skew the choice, and give nothing when the source fails.
 * The figures gather in a local result that is copied out at the end, so a call that stops early
 * leaves the caller's untouched.
 */
#include "probe/uncached_lookup.h"

#include "probe/dns_exchange.h"
#include "probe/probe_timing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <sys/random.h>
#include <utility>
#include <vector>

namespace {

// 256 % 36 is 4, so bytes 0 to 251 pick a character and 252 to 255 are thrown away. Upper case
// would add no new names, since DNS compares names without regard to case.
constexpr std::string_view label_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
// Bytes at or above this would favour the first letters of the alphabet.
constexpr unsigned fair_byte_limit = 256 - 256 % label_alphabet.size();

constexpr std::uint8_t rcode_noerror = 0;
constexpr std::uint8_t rcode_nxdomain = 3;

// Honest and redirect outcomes both enter the timing figures, since the resolver did reply; a lost
// one has no time of its own.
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
    // NXDOMAIN is honest even in a truncated reply; the truncation test below applies to NOERROR
    // alone.
    if (reply.rcode == rcode_nxdomain) {
        return lookup_kind::honest;
    }
    // NODATA says nothing false; a cut reply might have hidden an address
    // and tells nothing either way.
    if (reply.rcode == rcode_noerror && !reply.truncated) {
        return lookup_kind::honest;
    }
    // Codes such as SERVFAIL (2) and REFUSED (5) end here, together with a truncated NOERROR reply
    // that showed no address.
    return lookup_kind::lost;
}

// Random bytes below `limit` (fair for an alphabet of that size's divisor),
// `count` of them.
std::optional<std::vector<std::uint8_t>> fair_bytes(std::size_t count, unsigned limit) {
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 32> bytes{};
    // Unfit bytes are dropped, not folded into range, so one draw may yield too few and the loop
    // asks again. `limit` must be above 0: with 0 no byte would qualify and the loop would not
    // end.
    while (out.size() < count) {
        const auto got = ::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // With GRND_NONBLOCK the call fails with EAGAIN instead of waiting while the kernel's
            // source is not ready, and that ends here too; only an interrupted call is tried
            // again.
            return std::nullopt;
        }
        for (ssize_t i = 0; i < got && out.size() < count; ++i) {
            if (bytes[static_cast<std::size_t>(i)] < limit) {
                out.push_back(bytes[static_cast<std::size_t>(i)]);
            }
        }
    }
    return out;
}

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view consonants = "bcdfghjklmnprstvz";
constexpr std::string_view vowels = "aeiou";

// The largest multiple of `size` that a byte reaches, so every letter is
// equally likely.
constexpr unsigned fair_limit(std::size_t size) {
    // For 26 letters 256 % 26 is 22, so the limit is 234, nine full rounds of the alphabet. A size
    // above 256 would give 0, which fair_bytes cannot work with.
    return static_cast<unsigned>(256 - 256 % size);
}

std::optional<std::string> random_uncached_label_of(std::size_t length) {
    std::string label;
    std::array<std::uint8_t, 32> bytes{};
    while (label.size() < length) {
        const auto got = ::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        for (ssize_t i = 0; i < got && label.size() < length; ++i) {
            if (bytes[static_cast<std::size_t>(i)] < fair_byte_limit) {
                label.push_back(
                    label_alphabet[bytes[static_cast<std::size_t>(i)] % label_alphabet.size()]);
            }
        }
    }
    return label;
}

} // namespace

std::optional<std::string> random_uncached_label() {
    return random_uncached_label_of(uncached_label_length);
}

std::optional<std::string> random_label(std::size_t length, bool letter_first) {
    auto label = random_uncached_label_of(length);
    if (!label) {
        return std::nullopt;
    }
    // The first character is replaced, not prepended, so the length stays as asked. It is drawn
    // afresh from the letters alone: a byte of 27 gives 27 % 26 = 1, a 'b'.
    if (letter_first && !label->empty()) {
        const auto first = fair_bytes(1, fair_limit(letters.size()));
        if (!first) {
            return std::nullopt;
        }
        (*label)[0] = letters[first->front() % letters.size()];
    }
    return label;
}

std::optional<std::string> typo_like_label(std::size_t length) {
    // 17 consonants times 5 vowels make 85 and a limit of 255, a multiple of both sizes, so the
    // same bytes are fair for either alphabet. The product has to stay within 256 if a letter is
    // added.
    const auto picks = fair_bytes(length, fair_limit(consonants.size() * vowels.size()));
    if (!picks) {
        return std::nullopt;
    }
    std::string label;
    for (std::size_t i = 0; i < length; ++i) {
        const auto pick = (*picks)[i];
        // A pick of 40 gives 40 % 17 = 6, 'j', at an even position and 40 % 5 = 0, 'a', at an odd
        // one.
        label.push_back(i % 2 == 0 ? consonants[pick % consonants.size()]
                                   : vowels[pick % vowels.size()]);
    }
    return label;
}

std::optional<std::vector<nowhere_question>>
nowhere_questions(const std::vector<std::string>& tlds) {
    constexpr std::uint16_t type_a = 1;
    constexpr std::uint16_t type_aaaa = 28;
    std::vector<nowhere_question> questions;
    // No domains is a success with no questions, distinct from the nullopt for missing random
    // bytes. It also keeps the modulo in `tld` from dividing by zero.
    if (tlds.empty()) {
        return questions;
    }
    const auto short_label = random_label(9, true);
    const auto typo = typo_like_label(8);
    const auto deep = random_label(7, true);
    const auto long_label = random_label(15, true);
    if (!short_label || !typo || !deep || !long_label) {
        return std::nullopt;
    }
    // Wraps round the list: with two domains the questions go to the first, second, first and
    // second, so both A questions fall under the first and both AAAA questions under the second.
    const auto tld = [&tlds](std::size_t i) { return "." + tlds[i % tlds.size()]; };
    questions.push_back({*short_label + tld(0), type_a});
    questions.push_back({*typo + tld(1), type_aaaa});
    questions.push_back({"www." + *deep + tld(2), type_a});
    questions.push_back({*long_label + tld(3), type_aaaa});
    return questions;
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
    std::vector<double> answered_ms;
    // Lengths and shapes vary, so that a resolver cannot spare the check's
    // own pattern.
    constexpr std::size_t zone_label_lengths[] = {uncached_label_length, 8, 16};
    const auto lookups = request.zone_names.empty()
                             ? request.count
                             : static_cast<std::uint32_t>(request.zone_names.size());
    for (std::uint32_t i = 0; i < lookups; ++i) {
        std::string name;
        if (request.zone_names.empty()) {
            // Shapes repeat every three lookups: 12 characters, 8 with a letter first, then 16.
            // The 12 and 16 character labels may start with a digit.
            const auto label = random_label(zone_label_lengths[i % 3], i % 3 == 1);
            if (!label) {
                return result_code::local_resource_failed;
            }
            name = *label + "." + request.zone;
        } else {
            name = request.zone_names[i];
        }
        exchange.question = dns_question{name};
        const auto outcome = exchange_dns_query(exchange);
        // Some statuses end the whole measurement instead of counting as a lost lookup; what was
        // gathered so far is then discarded.
        if (const auto end = measurement_end(outcome.status)) {
            return *end;
        }
        zone_name_answer answer{name, zone_name_verdict::lost, {}};
        switch (classify(outcome)) {
        case lookup_kind::redirect:
            measured.redirects = true;
            measured.zone_addresses.push_back(outcome.reply.first_address);
            answer.verdict = zone_name_verdict::address;
            answer.address = outcome.reply.first_address;
            total_ms += outcome.elapsed_ms;
            answered_ms.push_back(outcome.elapsed_ms);
            break;
        case lookup_kind::honest:
            answer.verdict = outcome.reply.rcode == rcode_nxdomain
                                 ? zone_name_verdict::does_not_exist
                                 : zone_name_verdict::no_address;
            total_ms += outcome.elapsed_ms;
            answered_ms.push_back(outcome.elapsed_ms);
            break;
        case lookup_kind::lost:
            ++measured.lost;
            // Charged the full time-out even if the failure came back sooner, so a quick refusal
            // cannot improve the mean. Replies after 20 and 30 ms and one loss at 1000 ms give
            // uncached_ms 1050 / 3 = 350, while answered_mean_ms is 25.
            total_ms += request.timeout_ms;
            break;
        }
        measured.zone_answers.push_back(std::move(answer));
    }
    if (lookups > 0) {
        measured.uncached_ms = total_ms / lookups;
    }
    if (!answered_ms.empty()) {
        double sum = 0;
        for (const double ms : answered_ms) {
            sum += ms;
        }
        measured.answered_mean_ms = sum / static_cast<double>(answered_ms.size());
        // The median and the maximum below both rely on this order. Three times give the one at
        // index 1; four give the mean of those at 1 and 2.
        std::sort(answered_ms.begin(), answered_ms.end());
        const std::size_t n = answered_ms.size();
        measured.median_ms =
            n % 2 == 1 ? answered_ms[n / 2] : (answered_ms[n / 2 - 1] + answered_ms[n / 2]) / 2;
        measured.max_ms = answered_ms.back();
    }
    const auto nowhere = nowhere_questions(request.nowhere_tlds);
    if (!nowhere) {
        return result_code::local_resource_failed;
    }
    double nowhere_total_ms = 0;
    std::uint32_t nowhere_answered = 0;
    for (const auto& question : *nowhere) {
        exchange.question = dns_question{question.name, question.type};
        const auto outcome = exchange_dns_query(exchange);
        if (const auto end = measurement_end(outcome.status)) {
            return *end;
        }
        ++measured.nowhere_sent;
        switch (classify(outcome)) {
        case lookup_kind::redirect:
            measured.nowhere_redirects = true;
            [[fallthrough]];
        case lookup_kind::honest:
            nowhere_total_ms += outcome.elapsed_ms;
            ++nowhere_answered;
            break;
        case lookup_kind::lost:
            // Unlike a lost zone lookup, this adds no time-out to the sum: the mean covers replies
            // only, and the loss shows in the counter alone.
            ++measured.nowhere_lost;
            break;
        }
    }
    if (nowhere_answered > 0) {
        measured.nowhere_answered_mean_ms = nowhere_total_ms / nowhere_answered;
    }
    result = measured;
    return result_code::success;
}
