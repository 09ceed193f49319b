/*
 * Runs DNS exchanges against scripted responders and checks the outcome, the timing and the
 * counters that come back. A script is a function from the received query to a list of replies,
 * each with an optional delay, so a test can spoil, hold back or leave out the answer. Most checks
 * keep two questions apart: whether a reply arrived at all, and whether it satisfies the caller's
 * rule. The stop and descriptor tests also look at the responder's query count, to prove that
 * nothing was sent.
 */
#include "core/stop_signal.h"
#include "probe/dns_exchange.h"
#include "probe_test_support.h"
#include "testing/child_process.h"
#include "testing/loopback_dns.h"
#include "testing/scripted_dns_responder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

using bytes = std::vector<std::uint8_t>;
using reply = scripted_dns_responder::reply;
using namespace std::chrono_literals;

constexpr const char* test_name = "www.vantoro.test";

// Dereferences the parsed address unchecked, so the responder's address has to be a literal that
// dns_server_address accepts.
dns_exchange_request request_to(const scripted_dns_responder& responder,
                                std::int32_t timeout_ms = 2000) {
    dns_exchange_request request;
    request.server = *dns_server_address(responder.address(), responder.port());
    request.question = dns_question{test_name};
    request.timeout_ms = timeout_ms;
    return request;
}

// Lets a script deal with the query alone: it copies the bytes into a vector and ignores the
// second argument.
scripted_dns_responder::script answering(std::function<std::vector<reply>(const bytes&)> make) {
    return [make](std::span<const std::uint8_t> query, std::size_t) {
        return make(bytes(query.begin(), query.end()));
    };
}

bytes good_answer(const bytes& query) {
    return scripted_dns_responder::answer(query);
}

// The parser must be strict: no brackets, no port suffix, no leading blank, no short form such as
// "010.1", and no unspecified address, since that names no server.
TEST(dns_server_address, takes_address_literals_only) {
    struct {
        const char* text;
        bool usable;
    } cases[] = {
        {"192.0.2.1", true}, {"::1", true},           {"2001:db8::53", true},
        {"0.0.0.0", false},  {"::", false},           {"010.1", false},
        {"[::1]", false},    {"192.0.2.1:53", false}, {"resolver.vantoro.test", false},
        {"", false},         {" 192.0.2.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = dns_server_address(c.text, 5353);
        // Has to be an ASSERT: going on after a mismatch could dereference an empty result below.
        ASSERT_EQ(address.has_value(), c.usable);
        if (c.usable) {
            const auto port = address->ss_family == AF_INET
                                  ? reinterpret_cast<const sockaddr_in&>(*address).sin_port
                                  : reinterpret_cast<const sockaddr_in6&>(*address).sin6_port;
            EXPECT_EQ(ntohs(port), 5353);
        }
    }
}

// A datagram that is no reply to the query never ends the wait: the good
// reply behind it is the answer, timed from the send to its own arrival.
TEST(exchange_dns_query, datagrams_that_are_no_reply_do_not_void_the_reply_behind_them) {
    using transform = std::function<bytes(bytes)>;
    // Each function damages one thing. The XOR with 0x5a5a is not zero, so the ID is sure to
    // differ. In byte 2, 0x80 is the QR bit and 0x08 the lowest opcode bit. Byte 12 is the length
    // of the first label, so byte 13 is its first letter and "www" becomes "xww". The short copies
    // keep 11 bytes, one less than a header, or the 12 of the header alone.
    struct {
        const char* what;
        transform spoil;
    } cases[] = {
        {"another ID",
         [](bytes a) {
             return scripted_dns_responder::with_id(
                 a, static_cast<std::uint16_t>((a[0] << 8 | a[1]) ^ 0x5a5a));
         }},
        {"QR clear",
         [](bytes a) {
             a[2] &= 0x7F;
             return a;
         }},
        {"opcode 1 (IQUERY)",
         [](bytes a) {
             a[2] |= 0x08;
             return a;
         }},
        {"shorter than a header", [](bytes a) { return bytes(a.begin(), a.begin() + 11); }},
        {"another question",
         [](bytes a) {
             a[13] = 'x';
             return a;
         }},
        {"no question", [](bytes a) { return bytes(a.begin(), a.begin() + 12); }},
    };
    constexpr auto good_delay = 60ms;
    constexpr double good_delay_ms = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_dns_responder responder(answering([&c](const bytes& query) {
            // The spoiled datagram goes out at once and the good one 60 ms later, so the exchange
            // meets the bad one first.
            return std::vector<reply>{{c.spoil(good_answer(query))},
                                      {good_answer(query), good_delay}};
        }));
        const auto result = exchange_dns_query(request_to(responder));
        ASSERT_EQ(result.status, exchange_status::answered);
        EXPECT_TRUE(result.wanted);
        EXPECT_EQ(result.rejected, 1u);
        // An exchange that took its time from the first datagram would report close to 0 ms. There
        // is no upper bound, as a busy machine may add delay.
        EXPECT_GE(result.elapsed_ms, good_delay_ms)
            << "timed at the spoiled datagram, not at the reply";
    }
}

// What counts is the caller's rule; a truncated reply is a reply for the
// timing, but without its record it is no pass.
TEST(exchange_dns_query, the_rule_decides_what_counts) {
    using transform = std::function<bytes(bytes)>;
    const auto truncated = [](bytes a) {
        // 0x02 in byte 2 is the TC bit.
        a[2] |= 0x02;
        return a;
    };
    const auto without_records = [](bytes a) {
        // An A record with a compressed owner takes 2 + 10 + 4 = 16 bytes. Clearing byte 7, the
        // low half of the answer count, keeps the header in step with the shortened message.
        a.resize(a.size() - 16);
        a[7] = 0;
        return a;
    };
    const auto with_rcode = [](std::uint8_t rcode) {
        return transform([rcode](bytes a) {
            // The response code is the low half of byte 3; the flags in the high half are kept, so
            // 0x80 with code 3 becomes 0x83.
            a[3] = static_cast<std::uint8_t>((a[3] & 0xF0) | rcode);
            return a;
        });
    };
    // The last column counts records really present, whatever the response code: SERVFAIL with its
    // record still shows 1, while a record cut off behind a count of 1 shows 0.
    struct {
        const char* what;
        transform change;
        answer_rule rule;
        bool wanted;
        std::uint8_t rcode;
        bool tc;
        std::size_t answering;
    } cases[] = {
        {"a record", [](bytes a) { return a; }, answer_rule::records, true, 0, false, 1},
        {"TC with the record", truncated, answer_rule::records, true, 0, true, 1},
        {"TC without the record", [&](bytes a) { return truncated(without_records(a)); },
         answer_rule::records, false, 0, true, 0},
        {"TC, ANCOUNT 1 but the record cut off",
         [&](bytes a) {
             // Unlike without_records, this leaves the answer count at 1, so header and content
             // disagree.
             a.resize(a.size() - 16);
             return truncated(a);
         },
         answer_rule::records, false, 0, true, 0},
        {"NOERROR without records", without_records, answer_rule::records, false, 0, false, 0},
        {"SERVFAIL", with_rcode(2), answer_rule::records, false, 2, false, 1},
        {"NXDOMAIN asked for", [&](bytes a) { return with_rcode(3)(without_records(a)); },
         answer_rule::nxdomain, true, 3, false, 0},
        {"NOERROR where NXDOMAIN was asked for", [](bytes a) { return a; }, answer_rule::nxdomain,
         false, 0, false, 1},
        {"REFUSED, any reply", with_rcode(5), answer_rule::any_reply, true, 5, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script refers to c, which is fine because the responder is gone before the loop
        // moves to the next case.
        scripted_dns_responder responder(answering([&c](const bytes& query) {
            return std::vector<reply>{{c.change(good_answer(query))}};
        }));
        auto request = request_to(responder);
        request.rule = c.rule;
        const auto result = exchange_dns_query(request);
        // A reply that breaks the rule still counts as answered; just the wanted flag tells the
        // two apart.
        ASSERT_EQ(result.status, exchange_status::answered);
        EXPECT_EQ(result.wanted, c.wanted);
        EXPECT_EQ(result.reply.rcode, c.rcode);
        EXPECT_EQ(result.reply.truncated, c.tc);
        EXPECT_EQ(result.reply.answering_records, c.answering);
    }
}

// Silence, an ICMP refusal and a spoiled datagram followed by silence are
// the resolver's; each has its own outcome.
TEST(exchange_dns_query, silence_and_refusal_are_told_apart) {
    scripted_dns_responder silent(answering([](const bytes&) { return std::vector<reply>{}; }));
    scripted_dns_responder only_spoiled(answering([](const bytes& query) {
        return std::vector<reply>{{scripted_dns_responder::with_id(good_answer(query), 0)}};
    }));
    // Nothing is bound to this port, so the kernel answers a datagram to it with an ICMP port
    // unreachable.
    const std::uint16_t closed_port = free_udp_port("127.0.0.1");
    struct {
        const char* what;
        dns_exchange_request request;
        exchange_status status;
        std::size_t rejected;
    } cases[] = {
        {"nothing comes back", request_to(silent, 200), exchange_status::silent, 0},
        {"only a datagram that is no reply", request_to(only_spoiled, 200), exchange_status::silent,
         1},
        {"nobody listens on the port",
         [&] {
             // Starts from a request to the silent responder and then replaces the server. Five
             // seconds leave ample time for the refusal to come in ahead of the time-out.
             auto request = request_to(silent, 5000);
             request.server = *dns_server_address("127.0.0.1", closed_port);
             return request;
         }(),
         exchange_status::refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = exchange_dns_query(c.request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.rejected, c.rejected);
        if (c.status == exchange_status::silent) {
            // The wait must run its full length, also when a spoiled datagram arrived early in it.
            EXPECT_GE(result.elapsed_ms, c.request.timeout_ms);
        }
        if (c.status == exchange_status::refused) {
            EXPECT_EQ(result.error, ECONNREFUSED);
        }
    }
}

// A stop ends the wait for the answer at once; asked before, nothing is sent.
TEST(exchange_dns_query, a_stop_ends_the_wait_at_once) {
    // Both blocks share this responder, and their order matters: the first expects no query at
    // all, the second waits for the count to reach exactly 1.
    scripted_dns_responder silent(answering([](const bytes&) { return std::vector<reply>{}; }));
    {
        SCOPED_TRACE("stopped before");
        stop_signal stop;
        stop.request();
        auto request = request_to(silent);
        // The flag is enough here, since it is looked at before anything is sent; the second block
        // also passes the descriptor, which wakes a wait in progress.
        request.stop = &stop.as_flag();
        EXPECT_EQ(exchange_dns_query(request).status, exchange_status::stopped);
        EXPECT_EQ(silent.queries_received(), 0u);
    }
    {
        SCOPED_TRACE("stopped while waiting a minute for the answer");
        stop_signal stop;
        auto request = request_to(silent, 60'000);
        request.stop = &stop.as_flag();
        request.wake_descriptor = stop.descriptor();
        auto exchange = std::async(std::launch::async, [&] { return exchange_dns_query(request); });
        // Waiting for the query to arrive makes sure that the stop meets the wait for the answer
        // and not the check before the send.
        const bool sent = eventually([&] { return silent.queries_received() == 1; });
        // Comes before the assertion on purpose. The future from std::async blocks in its
        // destructor until the exchange ends, so a failed assertion without a stop would hold the
        // test for up to a minute.
        stop.request();
        ASSERT_TRUE(sent) << "the query never came";
        // Far less than the minute: an exchange that missed the stop still waits.
        ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(exchange.get().status, exchange_status::stopped);
    }
}

// No descriptor left: that is this machine's fault, not a silent resolver.
TEST(exchange_dns_query, no_descriptor_is_a_local_fault) {
    // Made before the descriptors are used up, because the responder needs a socket of its own.
    scripted_dns_responder answering_server(
        answering([](const bytes& query) { return std::vector<reply>{{good_answer(query)}}; }));
    const auto request = request_to(answering_server);
    EXPECT_EQ(check_without_free_descriptors([&] {
                  const auto result = exchange_dns_query(request);
                  // EMFILE means that the process has reached its limit of open descriptors, so
                  // the failure is pinned to that cause.
                  return result.status == exchange_status::local_fault && result.error == EMFILE;
              }),
              "");
    EXPECT_EQ(answering_server.queries_received(), 0u);
}

// Every query draws its own ID.
TEST(exchange_dns_query, every_query_has_a_random_id) {
    // The lock and the list are declared before the responder, so they are destroyed after it and
    // its script cannot touch them too late.
    std::mutex lock;
    std::vector<std::uint16_t> ids;
    scripted_dns_responder responder(answering([&](const bytes& query) {
        const std::lock_guard hold(lock);
        // The ID is the first two bytes, high byte first.
        ids.push_back(static_cast<std::uint16_t>(query[0] << 8 | query[1]));
        return std::vector<reply>{{good_answer(query)}};
    }));
    constexpr std::size_t queries = 8;
    for (std::size_t i = 0; i < queries; ++i) {
        // One exchange finishes before the next starts, so the IDs are stored in the order of
        // sending, on which the comparison of neighbours below relies.
        ASSERT_EQ(exchange_dns_query(request_to(responder)).status, exchange_status::answered);
    }
    // The responder is still alive here, so its script could still reach the list.
    const std::lock_guard hold(lock);
    ASSERT_EQ(ids.size(), queries);
    // Eight draws of 16 bits share a value by chance about once in two
    // thousand runs; a fixed or counted ID gives one or eight in a row.
    EXPECT_GE(std::set<std::uint16_t>(ids.begin(), ids.end()).size(), queries - 1);
    // The cast makes the sum wrap as a 16-bit counter would, so 0xFFFF followed by 0 is caught as
    // well.
    EXPECT_NE(ids[1], static_cast<std::uint16_t>(ids[0] + 1));
}

} // namespace
