#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The one builder of DNS query bytes: the engine, the tests' fixtures and the
// benchmarks all encode names through it.

// Writes `text` in DNS label form into `out` (at least 255 bytes) and returns
// the length up to and including the terminating zero. A trailing dot changes
// nothing and "." is the root. Refuses (nothing; `out` may hold a part) what
// has no label form: an empty name, an empty label ("a..b", ".a"), a label over 63 bytes,
// or a name over 255 bytes on the wire (253 characters without the dot).
std::optional<std::size_t> encode_domain_name(std::string_view text, std::span<std::uint8_t> out);

// What a query asks: one question, with the header's ID and flags.
struct dns_question {
    std::string_view name;
    std::uint16_t type = 1;         // A
    std::uint16_t record_class = 1; // IN
};

inline constexpr std::uint16_t dns_flag_rd = 0x0100;

// A header's six fields, in host order.
struct dns_header {
    std::uint16_t id = 0;
    std::uint16_t flags = dns_flag_rd;
    std::uint16_t question_count = 1;
    std::uint16_t answer_count = 0;
    std::uint16_t authority_count = 0;
    std::uint16_t additional_count = 0;
};

// An EDNS OPT pseudo-record with no options: the payload size this side
// takes, and its flags (the DO bit, 0x8000, asks for DNSSEC records).
struct dns_opt_record {
    std::uint16_t payload_size = 1232;
    std::uint16_t flags = 0;
};

// Writes the header as given (counts included: a caller may send a header
// that does not match what follows), one question and, when given, an OPT
// record after it, into `out`. Returns the length, or nothing when the name
// has no label form or the message does not fit `out`.
std::optional<std::size_t> write_dns_query(const dns_header& header, const dns_question& question,
                                           const std::optional<dns_opt_record>& opt,
                                           std::span<std::uint8_t> out);

// A query with one question and no other records, or nothing when the name
// has no label form.
std::optional<std::vector<std::uint8_t>>
build_dns_query(const dns_question& question, std::uint16_t id, std::uint16_t flags = dns_flag_rd);
