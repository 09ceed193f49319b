#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The checks an answer must pass to be counted. They walk the message through
// the bounds-checked reader: a message they cannot walk fails them.

// Whether `answer` answers the question of `sent_query`: RCODE NOERROR, the
// same question (names compared without regard to ASCII case), and at least
// one answer record of the question's type and class owned by the question
// name or by a name the answer's own CNAME records lead to from it.
bool answer_answers_question(std::span<const std::uint8_t> answer,
                             std::span<const std::uint8_t> sent_query);

// What a datagram says when it is the reply to a query.
struct dns_reply {
    std::uint8_t rcode = 0;
    bool truncated = false;            // TC: the resolver cut the answer
    bool authenticated = false;        // AD: the resolver validated the answer (DNSSEC)
    std::uint16_t answer_count = 0;    // ANCOUNT as the header gives it
    std::size_t answering_records = 0; // answer records that answer the question, as above
    // The address of the first of them, for an A or AAAA question; else empty.
    std::string first_address;
};

// The reply that `answer` is to `sent_query`, or nothing when it is none:
// shorter than a header, another ID, QR clear, an opcode other than QUERY, or
// not exactly the question asked (names compared without regard to ASCII
// case). A reply whose records cannot be walked (cut short under TC, or
// malformed) is still a reply, with no answering records.
std::optional<dns_reply> read_reply(std::span<const std::uint8_t> answer,
                                    std::span<const std::uint8_t> sent_query);

// What a caller counts as the answer it wanted.
enum class answer_rule {
    records,   // NOERROR with at least one answering record (a TC reply without one fails)
    nxdomain,  // NXDOMAIN: a name that does not exist, asked to see an uncached lookup
    any_reply, // whatever the resolver replied
};

bool reply_meets(const dns_reply& reply, answer_rule rule);
