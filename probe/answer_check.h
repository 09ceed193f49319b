#pragma once

#include <cstdint>
#include <span>

struct probe_config;

// The checks an answer must pass to be counted. Both walk the message through
// the bounds-checked reader: a message they cannot walk fails them.

// Whether `answer` matches the query `sent_query` (as sent, header first): the
// same ID and a question, and with EDNS an OPT record in the additional
// section (with -dnssec, one that carries the DO bit back).
bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_query);

// Whether `answer` answers the question of `sent_query`: RCODE NOERROR, the
// same question (names compared without regard to ASCII case), and at least
// one answer record of the question's type and class owned by the question
// name or by a name the answer's own CNAME records lead to from it.
bool answer_answers_question(std::span<const std::uint8_t> answer,
                             std::span<const std::uint8_t> sent_query);
