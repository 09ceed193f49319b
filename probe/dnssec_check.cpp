/*
 * Puts two questions to one resolver, one after the other through the same request, and draws the
 * verdict from both replies together. Trouble on this side ends the check early and leaves
 * `verdict` as the caller had it; a silent or refusing resolver still leads to success, with the
 * verdict unknown.
 */
#include "probe/dnssec_check.h"

#include "probe/dns_exchange.h"
#include "probe/probe_timing.h"

namespace {

constexpr std::uint8_t rcode_noerror = 0;
constexpr std::uint8_t rcode_servfail = 2;

} // namespace

result_code check_dnssec(const dnssec_request& request, dnssec_verdict& verdict) {
    const auto server = dns_server_address(request.address, request.port);
    if (!server) {
        return result_code::ping_dns_failed;
    }
    dns_exchange_request exchange;
    exchange.server = *server;
    // The reply's own fields are judged below, since a SERVFAIL is a telling answer here.
    exchange.rule = answer_rule::any_reply;
    exchange.timeout_ms = request.timeout_ms;
    exchange.dnssec_ok = true;
    exchange.stop_on(request.stop);
    exchange.clock = &timing_or_system(request.timing);

    exchange.question = dns_question{request.signed_name};
    const auto good = exchange_dns_query(exchange);
    if (const auto end = measurement_end(good.status)) {
        return *end;
    }
    // Gets the full time-out again: two silent exchanges at 1500 ms wait about 3000 ms.
    exchange.question = dns_question{request.broken_name};
    const auto broken = exchange_dns_query(exchange);
    if (const auto end = measurement_end(broken.status)) {
        return *end;
    }
    const bool good_answered = good.status == exchange_status::answered &&
                               good.reply.rcode == rcode_noerror &&
                               good.reply.answering_records > 0;
    const bool broken_answered = broken.status == exchange_status::answered &&
                                 broken.reply.rcode == rcode_noerror &&
                                 broken.reply.answering_records > 0;
    const bool broken_refused =
        broken.status == exchange_status::answered && broken.reply.rcode == rcode_servfail;
    verdict = dnssec_verdict::unknown;
    // AD set while the broken name is answered fits neither case and stays unknown.
    if (good_answered && good.reply.authenticated && broken_refused) {
        verdict = dnssec_verdict::validating;
    } else if (good_answered && !good.reply.authenticated && broken_answered) {
        verdict = dnssec_verdict::not_validating;
    }
    return result_code::success;
}
