#pragma once

#include "probe/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The parts of a DNS message that the reply checks walk, read through the
// bounds-checked reader. Names come in wire form with ASCII letters in lower
// case, so two names compare with ==. Anything cut short or malformed reads
// as nothing; a compression pointer must point strictly backwards.

inline constexpr std::size_t dns_header_size = 12;

// A name read from a message, in wire form with ASCII letters in lower case,
// and the offset just past it where it sits (not where a pointer led).
struct message_name {
    std::string name;
    std::size_t end = 0;
};

struct message_question {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t record_class = 0;
    std::size_t end = 0;
};

struct message_record {
    std::string owner;
    std::uint16_t type = 0;
    std::uint16_t record_class = 0;
    std::uint32_t ttl = 0;
    std::size_t data = 0; // offset of the record data
    std::uint16_t data_length = 0;
    std::size_t end = 0;
};

// The records of the message after the question, section by section.
struct message_sections {
    std::vector<message_record> answers;
    std::vector<message_record> additionals;
};

// The name at `offset`; at most 255 bytes in wire form.
std::optional<message_name> read_name(const byte_reader& message, std::size_t offset);

// The first question, right after the header.
std::optional<message_question> read_question(const byte_reader& message);

// The resource record at `offset`, its data inside the message.
std::optional<message_record> read_record(const byte_reader& message, std::size_t offset);

// Every record after `asked` (exactly one question, as a probe asks), as the
// header's counts give them.
std::optional<message_sections> read_sections(const byte_reader& message,
                                              const message_question& asked);
