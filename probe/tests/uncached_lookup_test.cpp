/*
 * Tests how measure_uncached judges a resolver from its replies to names that no cache can hold:
 * how many lookups were lost, whether a made-up name got an address, and the mean time. A scripted
 * responder plays the resolver, with a callback that builds the replies from the query and often
 * records the name asked. Where times matter, scripted_timing replaces the clock with fixed
 * readings, so the expected means are exact. The later tests cover the ends without a measurement:
 * input that cannot be asked, a stop, and a fault of the local machine.
 */
#include "core/stop_signal.h"
#include "probe/dns_query.h"
#include "probe/uncached_lookup.h"
#include "probe_test_support.h"
#include "testing/child_process.h"
#include "testing/scripted_dns_responder.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

using reply = scripted_dns_responder::reply;

constexpr const char* zone = "nx.probe.lab";

// The reply to `query` with no records: its ID and question, QR and RA set,
// and `rcode`.
std::vector<std::uint8_t> empty_reply(std::span<const std::uint8_t> query, std::uint8_t rcode) {
    // The whole query is copied, section counts included, so the reply stays consistent with
    // whatever the query carried after its question.
    std::vector<std::uint8_t> message(query.begin(), query.end());
    // Sets QR by OR, which keeps the opcode and the RD bit of the query.
    message[2] |= 0x80;
    // Assigned rather than OR-ed, so flag bits the query had in this byte do not leak into the
    // reply: NXDOMAIN always gives 0x83.
    message[3] = static_cast<std::uint8_t>(0x80 | rcode);
    return message;
}

// DNS response codes, the low four bits of the fourth header byte.
constexpr std::uint8_t noerror = 0;
constexpr std::uint8_t servfail = 2;
constexpr std::uint8_t nxdomain = 3;
constexpr std::uint8_t refused = 5;

// The name a query asks for, as text.
std::string question_name(std::span<const std::uint8_t> query) {
    std::string name;
    // The question starts after the 12-byte header, and each label is a length byte followed by
    // that many characters; a zero length ends the name. For nx.probe.lab the position goes 12,
    // 15, 21 and stops at 25.
    for (std::size_t at = 12; at < query.size() && query[at] != 0; at += 1 + query[at]) {
        if (!name.empty()) {
            name += '.';
        }
        name.append(reinterpret_cast<const char*>(&query[at + 1]), query[at]);
    }
    return name;
}

// Leaves the time-out, the clock and the names at the request's defaults; a test that needs others
// sets them afterwards.
uncached_request request_to(const scripted_dns_responder& responder,
                            const stop_signal* stop = nullptr) {
    uncached_request request;
    request.address = responder.address();
    request.port = responder.port();
    request.zone = zone;
    request.stop = stop;
    return request;
}

TEST(uncached_label, fresh_lowercase_labels_of_letters_and_digits) {
    std::set<std::string> seen;
    std::set<char> characters;
    constexpr int drawn = 2000;
    for (int i = 0; i < drawn; ++i) {
        const auto label = random_uncached_label();
        // Fatal, since the label is dereferenced right below.
        ASSERT_TRUE(label);
        SCOPED_TRACE(*label);
        ASSERT_EQ(label->size(), uncached_label_length);
        for (const char c : *label) {
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            characters.insert(c);
        }
        // 255 bytes is the longest domain name DNS allows in wire form.
        std::array<std::uint8_t, 255> wire{};
        EXPECT_TRUE(encode_domain_name(*label + "." + zone, wire));
        // With 36 to the power 12 possible labels, about 4.7e18, a repeat among 2000 even draws
        // has a chance of roughly 4e-13, so one points to a broken source of randomness.
        EXPECT_TRUE(seen.insert(*label).second) << "drawn twice";
    }
    // 24000 draws from 36 characters: each shows up unless the draw is bent.
    EXPECT_EQ(characters.size(), 36u);
}

// What the replies to the random names make of the resolver. Each case
// answers all three lookups alike; the clock says every answer took 10 ms.
TEST(uncached_lookup, replies_are_told_apart) {
    const struct {
        const char* what;
        // Returns the replies to send for a query; an empty list means silence.
        std::function<std::vector<reply>(std::span<const std::uint8_t>)> answer;
        std::uint32_t lost;
        bool redirects;
        double uncached_ms;
    } cases[] = {
        {"NXDOMAIN", [](auto q) { return std::vector<reply>{{empty_reply(q, nxdomain)}}; }, 0,
         false, 10},
        {"an address",
         [](auto q) { return std::vector<reply>{{scripted_dns_responder::answer(q)}}; }, 0, true,
         10},
        {"NODATA", [](auto q) { return std::vector<reply>{{empty_reply(q, noerror)}}; }, 0, false,
         10},
        {"SERVFAIL", [](auto q) { return std::vector<reply>{{empty_reply(q, servfail)}}; }, 3,
         false, 200},
        {"REFUSED", [](auto q) { return std::vector<reply>{{empty_reply(q, refused)}}; }, 3, false,
         200},
        {"silence", [](auto) { return std::vector<reply>{}; }, 3, false, 200},
    };
    // SERVFAIL and REFUSED do arrive, yet they count as lost like silence, because they say
    // nothing about the name. NODATA is a proper answer without an address, so it is neither lost
    // nor a redirection.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The responder's callback and the test body both use these, hence the lock. They are
        // declared before the responder and so outlive it.
        std::mutex names_lock;
        std::vector<std::string> names;
        scripted_dns_responder responder([&](std::span<const std::uint8_t> query, std::size_t) {
            const std::lock_guard lock(names_lock);
            names.push_back(question_name(query));
            return row.answer(query);
        });
        // One pair of readings per lookup, start and end, 10,000,000 ns apart. The lost rows
        // expect 200 all the same: the time-out is counted instead of the measured 10 ms.
        scripted_timing clock({0, 10'000'000, 0, 10'000'000, 0, 10'000'000});
        auto request = request_to(responder);
        request.timeout_ms = 200;
        request.timing = &clock;
        uncached_result result;
        // A value that no row expects, so the check below shows that the call wrote the field.
        result.lost = 99;
        ASSERT_EQ(measure_uncached(request, result), result_code::success);
        EXPECT_EQ(result.lost, row.lost);
        EXPECT_EQ(result.redirects, row.redirects);
        EXPECT_DOUBLE_EQ(result.uncached_ms, row.uncached_ms);
        EXPECT_TRUE(clock.sleeps.empty()) << "no pause between lookups";

        const std::lock_guard lock(names_lock);
        // Three queries, and three different names among them, also show that a lost lookup is not
        // sent again.
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
        // Labels of 12, 8 and 16 characters, so that no one length is spared.
        const std::size_t lengths[] = {12, 8, 16};
        // The zone has 12 characters, so the full names have 12 + 1 + 12 = 25, then 21 and 29.
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i].size(), lengths[i] + 1 + std::string(zone).size()) << names[i];
            EXPECT_TRUE(names[i].ends_with(std::string(".") + zone)) << names[i];
        }
    }
}

// The type a query asks for.
std::uint16_t question_type(std::span<const std::uint8_t> query) {
    // Walks the labels as question_name does and stops on the zero byte that ends the name; the
    // type is the two bytes after it, high byte first.
    std::size_t at = 12;
    while (at < query.size() && query[at] != 0) {
        at += 1 + query[at];
    }
    // A query too short to hold a type gives 0, which matches none of the types compared here.
    return at + 2 < query.size() ? static_cast<std::uint16_t>(query[at + 1] << 8 | query[at + 2])
                                 : 0;
}

// An AAAA answer for an AAAA query: the A answer with its record retyped
// and its data grown to sixteen bytes.
std::vector<std::uint8_t> aaaa_answer(std::span<const std::uint8_t> query) {
    auto message = scripted_dns_responder::answer(query);
    // An A record ends with type (2 bytes), class (2), TTL (4), length (2) and address (4), so the
    // low byte of the type is 13 from the end and that of the length is 5 from the end. This holds
    // only while the A record is the last thing in the message.
    message[message.size() - 13] = 28; // TYPE AAAA
    message[message.size() - 5] = 16;  // RDLENGTH
    // Twelve bytes after the four of the A address make the sixteen that the length now announces.
    message.insert(message.end(), 12, std::uint8_t{0x20});
    return message;
}

// Names that exist nowhere tell a resolver from an authority of one zone and
// catch the shapes of redirection the zone's names miss.
TEST(uncached_lookup, names_that_exist_nowhere_catch_what_the_zone_misses) {
    using script = std::function<std::vector<reply>(std::span<const std::uint8_t>)>;
    const auto under_zone = [](std::span<const std::uint8_t> q) {
        return scripted_dns_responder::asks_under(q, zone);
    };
    const struct {
        const char* what;
        script answer;
        bool zone_redirects;
        bool nowhere_redirects;
        std::uint32_t nowhere_lost;
    } cases[] = {
        {"an honest resolver",
         [](auto q) { return std::vector<reply>{{empty_reply(q, nxdomain)}}; }, false, false, 0},
        {"an authority of the zone alone: NXDOMAIN in it, REFUSED elsewhere",
         [&](auto q) {
             return std::vector<reply>{{empty_reply(q, under_zone(q) ? nxdomain : refused)}};
         },
         false, false, 4},
        {"a resolver that redirects AAAA lookups only",
         [](auto q) {
             return question_type(q) == 28 ? std::vector<reply>{{aaaa_answer(q)}}
                                           : std::vector<reply>{{empty_reply(q, nxdomain)}};
         },
         false, true, 0},
        {"a resolver that spares twelve-character labels",
         [](auto q) {
             // The byte right after the header is the length of the first label.
             const auto first_label = static_cast<std::size_t>(q[12]);
             if (first_label == 12) {
                 return std::vector<reply>{{empty_reply(q, nxdomain)}};
             }
             return question_type(q) == 28
                        ? std::vector<reply>{{aaaa_answer(q)}}
                        : std::vector<reply>{{scripted_dns_responder::answer(q)}};
         },
         true, true, 0},
    };
    // The zone's own lookups do not notice the AAAA-only redirection, which only the names outside
    // it bring out. The resolver that spares twelve-character labels is caught in the zone too, by
    // the labels of 8 and 16.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::mutex names_lock;
        std::vector<std::pair<std::string, std::uint16_t>> asked;
        scripted_dns_responder responder([&](std::span<const std::uint8_t> query, std::size_t) {
            const std::lock_guard lock(names_lock);
            asked.emplace_back(question_name(query), question_type(query));
            return row.answer(query);
        });
        auto request = request_to(responder);
        request.timeout_ms = 200;
        // Setting these adds four lookups after the three in the zone, seven in all. The tests
        // that leave them unset see three.
        request.nowhere_tlds = {"com", "net"};
        uncached_result result;
        ASSERT_EQ(measure_uncached(request, result), result_code::success);
        EXPECT_EQ(result.redirects, row.zone_redirects);
        EXPECT_EQ(result.nowhere_redirects, row.nowhere_redirects);
        EXPECT_EQ(result.nowhere_sent, 4u);
        // Four lost of four sent, with the zone answering properly, is the mark of an authority
        // that serves its own zone and does not resolve.
        EXPECT_EQ(result.nowhere_lost, row.nowhere_lost);

        const std::lock_guard lock(names_lock);
        ASSERT_EQ(asked.size(), 7u);
        // Four fresh names under com and net in turn, A and AAAA in turn,
        // one of them two levels deep, every first label letter-first.
        const char* tlds[] = {".com", ".net", ".com", ".net"};
        // Skips the three zone names, which are asked first. Both sequences alternate, so here com
        // goes with A (1) and net with AAAA (28).
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [name, type] = asked[3 + i];
            EXPECT_TRUE(name.ends_with(tlds[i])) << name;
            EXPECT_EQ(type, i % 2 == 0 ? 1 : 28) << name;
            EXPECT_TRUE(name[0] >= 'a' && name[0] <= 'z') << name;
        }
        // The third of the four is the deeper one: www, a label and com, hence two dots.
        EXPECT_TRUE(asked[5].first.starts_with("www.")) << asked[5].first;
        EXPECT_EQ(std::count(asked[5].first.begin(), asked[5].first.end(), '.'), 2);
    }
}

// One lost lookup weighs as the time-out beside the honest ones, and one
// address among honest replies is enough to mark the resolver.
TEST(uncached_lookup, a_lost_lookup_counts_as_the_time_out_and_one_address_marks) {
    {
        // The index counts the queries from 0, so the second lookup is the silent one.
        scripted_dns_responder responder([](std::span<const std::uint8_t> query, std::size_t i) {
            return i == 1 ? std::vector<reply>{}
                          : std::vector<reply>{{empty_reply(query, nxdomain)}};
        });
        // Readings around the exchanges: 20 ms, (the silent one), 40 ms.
        scripted_timing clock({0, 20'000'000, 0, 5'000'000, 0, 40'000'000});
        auto request = request_to(responder);
        request.timeout_ms = 150;
        request.timing = &clock;
        uncached_result result;
        ASSERT_EQ(measure_uncached(request, result), result_code::success);
        EXPECT_EQ(result.lost, 1u);
        EXPECT_FALSE(result.redirects);
        // The mean is 210 / 3 = 70 ms. The 5 ms that the clock shows around the silent exchange
        // must not enter it, or a resolver that drops queries would look fast.
        EXPECT_DOUBLE_EQ(result.uncached_ms, (20.0 + 150 + 40) / 3);
    }
    {
        // Only the last lookup gets an address, so the verdict must not be settled by the earlier
        // replies.
        scripted_dns_responder responder([](std::span<const std::uint8_t> query, std::size_t i) {
            return std::vector<reply>{
                {i == 2 ? scripted_dns_responder::answer(query) : empty_reply(query, nxdomain)}};
        });
        uncached_result result;
        ASSERT_EQ(measure_uncached(request_to(responder), result), result_code::success);
        EXPECT_TRUE(result.redirects);
        EXPECT_EQ(result.lost, 0u);
        EXPECT_EQ(responder.queries_received(), 3u);
    }
}

// A second resolver is asked exactly the names a first one was, and each
// name keeps its own verdict, so that the two can be compared name by name.
TEST(uncached_lookup, given_names_are_asked_in_order_each_with_its_verdict) {
    // Four names, one more than the usual three, so the test also shows that the given list sets
    // the number of lookups.
    const std::vector<std::string> names = {"aaaaaaaaaaaa.nx.probe.lab", "bbbbbbbb.nx.probe.lab",
                                            "cccccccccccccccc.nx.probe.lab", "dddd.nx.probe.lab"};
    std::mutex names_lock;
    std::vector<std::string> asked;
    scripted_dns_responder responder([&](std::span<const std::uint8_t> query, std::size_t i) {
        const std::lock_guard lock(names_lock);
        asked.push_back(question_name(query));
        switch (i) {
        case 0:
            return std::vector<reply>{{empty_reply(query, nxdomain)}};
        case 1:
            return std::vector<reply>{{empty_reply(query, noerror)}};
        case 2:
            return std::vector<reply>{{scripted_dns_responder::answer(query)}};
        default:
            return std::vector<reply>{};
        }
    });
    auto request = request_to(responder);
    request.timeout_ms = 150;
    // Replaces the random names under the zone.
    request.zone_names = names;
    uncached_result result;
    ASSERT_EQ(measure_uncached(request, result), result_code::success);
    {
        // The block releases the lock before the results are checked.
        const std::lock_guard lock(names_lock);
        EXPECT_EQ(asked, names);
    }
    // Fatal, because the loop and the address check below index into this list.
    ASSERT_EQ(result.zone_answers.size(), names.size());
    const zone_name_verdict expected[] = {zone_name_verdict::does_not_exist,
                                          zone_name_verdict::no_address, zone_name_verdict::address,
                                          zone_name_verdict::lost};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(result.zone_answers[i].name, names[i]);
        EXPECT_EQ(result.zone_answers[i].verdict, expected[i]);
    }
    EXPECT_EQ(result.zone_answers[2].address, "192.0.2.1");
    // One address among the four marks the resolver here too, and only the unanswered fourth name
    // counts as lost.
    EXPECT_TRUE(result.redirects);
    EXPECT_EQ(result.lost, 1u);
}

TEST(uncached_lookup, nothing_is_sent_for_what_cannot_be_asked) {
    scripted_dns_responder responder([](std::span<const std::uint8_t> query, std::size_t) {
        return std::vector<reply>{{empty_reply(query, nxdomain)}};
    });
    // DNS allows at most 63 characters in a label. In wire form the long zone takes 244 bytes; a
    // 12-character label with its length byte makes 257, over the limit of 255.
    const std::string label_63(63, 'a');
    // 242 bytes: a valid zone, but not with 13 more in front.
    const std::string long_zone =
        label_63 + "." + label_63 + "." + label_63 + "." + std::string(50, 'b');
    const struct {
        const char* what;
        std::string address;
        std::string zone;
    } cases[] = {
        {"a host name", "localhost", zone},
        {"no address", "", zone},
        {"no room for the label", responder.address(), long_zone},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto request = request_to(responder);
        request.address = row.address;
        request.zone = row.zone;
        uncached_result result;
        // Stays as it is when the call fails, so a caller keeps the values it had.
        result.lost = 99;
        EXPECT_EQ(measure_uncached(request, result), result_code::ping_dns_failed);
        EXPECT_EQ(result.lost, 99u) << "written on failure";
    }
    // The row with the long zone uses the responder's real address, so the zero shows that the
    // name was refused before sending rather than sent elsewhere.
    EXPECT_EQ(responder.queries_received(), 0u);
}

// A stop set before the call sends nothing; one set during a long wait for
// recursion ends it at once, with no further lookup.
TEST(uncached_lookup, a_stop_ends_the_lookups_at_once) {
    scripted_dns_responder silent(
        [](std::span<const std::uint8_t>, std::size_t) { return std::vector<reply>{}; });
    {
        stop_signal stop;
        stop.request();
        uncached_result result;
        EXPECT_EQ(measure_uncached(request_to(silent, &stop), result), result_code::stopped);
        EXPECT_EQ(silent.queries_received(), 0u);
    }
    stop_signal stop;
    auto request = request_to(silent, &stop);
    // Much longer than the 20 seconds allowed below, so the call cannot pass by simply running
    // into its time-out.
    request.timeout_ms = 60'000;
    // The lambda refers to the request and the stop, both declared earlier. The future is
    // destroyed before them and waits for the thread, so neither goes away while in use.
    auto measurement = std::async(std::launch::async, [&] {
        uncached_result result;
        return measure_uncached(request, result);
    });
    const bool sent = eventually([&] { return silent.queries_received() > 0; });
    // Requested before the assertion on purpose: if that one fails, the future's destructor still
    // waits for the measurement, which the stop ends early.
    stop.request();
    ASSERT_TRUE(sent) << "the first query never came";
    ASSERT_EQ(measurement.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(measurement.get(), result_code::stopped);
    // Counts both parts of the test, since they share the responder: none from the first, one from
    // the second, and none for the names left after the stop.
    EXPECT_EQ(silent.queries_received(), 1u);
}

// A process without a free descriptor cannot ask: no verdict on the resolver.
TEST(uncached_lookup, a_local_fault_is_no_lost_lookup) {
    // Created before the descriptors run out, so that the shortage hits the measurement and not
    // the responder.
    scripted_dns_responder responder([](std::span<const std::uint8_t> query, std::size_t) {
        return std::vector<reply>{{empty_reply(query, nxdomain)}};
    });
    const auto request = request_to(responder);
    // The call itself must fail here. Reporting success with three lost lookups would blame the
    // resolver for a fault of this process.
    EXPECT_EQ(check_without_free_descriptors([&] {
                  uncached_result result;
                  return measure_uncached(request, result) == result_code::local_resource_failed;
              }),
              "");
    EXPECT_EQ(responder.queries_received(), 0u);
}

} // namespace
