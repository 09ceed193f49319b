#include "probe/answer_check.h"

#include "probe/byte_reader.h"
#include "probe/probe_config.h"

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t header_size = 12;
constexpr std::uint16_t type_cname = 5;
constexpr std::uint16_t type_opt = 41;
constexpr std::uint16_t opt_flag_do = 0x8000;
constexpr std::uint16_t rcode_mask = 0x000F;
// A name has at most 255 bytes, so at most 127 labels; every pointer must
// point strictly backwards, which bounds the jumps by the message length too.
constexpr std::size_t longest_name = 255;

// A name read from a message, in wire form with ASCII letters in lower case,
// and the offset just past it where it sits (not where a pointer led).
struct read_name_result {
    std::string name;
    std::size_t end = 0;
};

std::optional<read_name_result> read_name(const byte_reader& message, std::size_t offset) {
    read_name_result result;
    std::optional<std::size_t> end;
    std::size_t at = offset;
    for (;;) {
        const auto length = message.u8(at);
        if (!length) {
            return std::nullopt;
        }
        if ((*length & 0xC0) == 0xC0) {
            const auto pointer = message.u16(at);
            if (!pointer) {
                return std::nullopt;
            }
            const std::size_t target = *pointer & 0x3FFF;
            if (target >= at) {
                return std::nullopt;
            }
            if (!end) {
                end = at + 2;
            }
            at = target;
            continue;
        }
        if ((*length & 0xC0) != 0) {
            return std::nullopt;
        }
        const auto label = message.bytes(at + 1, *length);
        if (!label) {
            return std::nullopt;
        }
        result.name.push_back(static_cast<char>(*length));
        for (const std::uint8_t byte : *label) {
            result.name.push_back(
                static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
        }
        if (result.name.size() > longest_name) {
            return std::nullopt;
        }
        if (*length == 0) {
            result.end = end ? *end : at + 1;
            return result;
        }
        at += 1 + *length;
    }
}

struct question {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t record_class = 0;
    std::size_t end = 0;
};

std::optional<question> read_question(const byte_reader& message) {
    const auto name = read_name(message, header_size);
    if (!name) {
        return std::nullopt;
    }
    const auto type = message.u16(name->end);
    const auto record_class = message.u16(name->end + 2);
    if (!type || !record_class) {
        return std::nullopt;
    }
    return question{name->name, *type, *record_class, name->end + 4};
}

struct record {
    std::string owner;
    std::uint16_t type = 0;
    std::uint16_t record_class = 0;
    std::uint32_t ttl = 0;
    std::size_t data = 0; // offset of the record data
    std::uint16_t data_length = 0;
    std::size_t end = 0;
};

std::optional<record> read_record(const byte_reader& message, std::size_t offset) {
    const auto owner = read_name(message, offset);
    if (!owner) {
        return std::nullopt;
    }
    const auto type = message.u16(owner->end);
    const auto record_class = message.u16(owner->end + 2);
    const auto ttl = message.u32(owner->end + 4);
    const auto data_length = message.u16(owner->end + 8);
    if (!type || !record_class || !ttl || !data_length ||
        !message.fits(owner->end + 10, *data_length)) {
        return std::nullopt;
    }
    return record{owner->name,
                  *type,
                  *record_class,
                  *ttl,
                  owner->end + 10,
                  *data_length,
                  owner->end + 10 + *data_length};
}

// The records of the message after the question, section by section.
struct sections {
    std::vector<record> answers;
    std::vector<record> additionals;
};

// Reads the question (exactly one, as a probe asks) and every record.
std::optional<sections> read_sections(const byte_reader& message, const question& asked) {
    const auto counts = message.bytes(4, 8);
    if (!counts) {
        return std::nullopt;
    }
    const auto answers = *message.u16(6);
    const auto authorities = *message.u16(8);
    const auto additionals = *message.u16(10);
    sections result;
    std::size_t at = asked.end;
    const std::size_t total = std::size_t{answers} + authorities + additionals;
    for (std::size_t i = 0; i < total; ++i) {
        auto next = read_record(message, at);
        if (!next) {
            return std::nullopt;
        }
        at = next->end;
        if (i < answers) {
            result.answers.push_back(std::move(*next));
        } else if (i >= std::size_t{answers} + authorities) {
            result.additionals.push_back(std::move(*next));
        }
    }
    return result;
}

// The records of the answer section that answer `asked`: of its type and
// class, owned by the question name or by a name the answer's own CNAME
// records lead to from it.
std::size_t records_answering(const byte_reader& message, const question& asked,
                              const sections& records) {
    // The names that stand for the question: itself and its aliases. Every
    // round adds at least one name or ends, so the rounds are bounded by the
    // number of answer records.
    std::vector<std::string> names{asked.name};
    const auto is_name = [&names](const std::string& name) {
        for (const auto& known : names) {
            if (known == name) {
                return true;
            }
        }
        return false;
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& found : records.answers) {
            if (found.record_class != asked.record_class || found.type != type_cname ||
                !is_name(found.owner)) {
                continue;
            }
            const auto alias = read_name(message, found.data);
            if (alias && alias->end == found.data + found.data_length && !is_name(alias->name)) {
                names.push_back(alias->name);
                grew = true;
            }
        }
    }
    std::size_t count = 0;
    for (const auto& found : records.answers) {
        if (found.record_class == asked.record_class && found.type == asked.type &&
            is_name(found.owner)) {
            ++count;
        }
    }
    return count;
}

bool same_question(const question& asked, const question& echoed) {
    return asked.name == echoed.name && asked.type == echoed.type &&
           asked.record_class == echoed.record_class;
}

} // namespace

bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_query) {
    const byte_reader message(answer);
    const byte_reader sent(sent_query);
    const auto id = message.u16(0);
    const auto question_count = message.u16(4);
    if (answer.size() < header_size || !id || id != sent.u16(0) || question_count == 0) {
        return false;
    }
    if (!config.edns) {
        return true;
    }
    const auto asked = read_question(message);
    if (!asked) {
        return false;
    }
    const auto records = read_sections(message, *asked);
    if (!records) {
        return false;
    }
    for (const auto& additional : records->additionals) {
        if (additional.type != type_opt) {
            continue;
        }
        // The class of an OPT record is the peer's payload size; the high
        // half of its TTL's low 16 bits holds the DO bit.
        if (additional.record_class == 0) {
            return false;
        }
        return !config.dnssec || (additional.ttl & opt_flag_do) != 0;
    }
    return false;
}

bool answer_answers_question(std::span<const std::uint8_t> answer,
                             std::span<const std::uint8_t> sent_query) {
    const byte_reader message(answer);
    const auto flags = message.u16(2);
    if (!flags || (*flags & rcode_mask) != 0 || message.u16(4) != std::uint16_t{1}) {
        return false;
    }
    const auto asked = read_question(byte_reader(sent_query));
    const auto echoed = read_question(message);
    if (!asked || !echoed || !same_question(*asked, *echoed)) {
        return false;
    }
    const auto records = read_sections(message, *echoed);
    return records && records_answering(message, *asked, *records) > 0;
}

std::optional<dns_reply> read_reply(std::span<const std::uint8_t> answer,
                                    std::span<const std::uint8_t> sent_query) {
    constexpr std::uint16_t flag_qr = 0x8000;
    constexpr std::uint16_t flag_tc = 0x0200;
    constexpr std::uint16_t opcode_mask = 0x7800;
    const byte_reader message(answer);
    const byte_reader sent(sent_query);
    const auto id = message.u16(0);
    const auto flags = message.u16(2);
    if (answer.size() < header_size || !id || id != sent.u16(0) || !flags ||
        (*flags & flag_qr) == 0 || (*flags & opcode_mask) != 0 ||
        message.u16(4) != std::uint16_t{1}) {
        return std::nullopt;
    }
    const auto asked = read_question(sent);
    const auto echoed = read_question(message);
    if (!asked || !echoed || !same_question(*asked, *echoed)) {
        return std::nullopt;
    }
    dns_reply reply;
    reply.rcode = static_cast<std::uint8_t>(*flags & rcode_mask);
    reply.truncated = (*flags & flag_tc) != 0;
    reply.answer_count = *message.u16(6);
    // A cut or malformed record section leaves the reply without answers.
    if (const auto records = read_sections(message, *echoed)) {
        reply.answering_records = records_answering(message, *asked, *records);
    }
    return reply;
}

bool reply_meets(const dns_reply& reply, answer_rule rule) {
    constexpr std::uint8_t rcode_noerror = 0;
    constexpr std::uint8_t rcode_nxdomain = 3;
    switch (rule) {
    case answer_rule::any_reply:
        return true;
    case answer_rule::records:
        return reply.rcode == rcode_noerror && reply.answering_records > 0;
    case answer_rule::nxdomain:
        return reply.rcode == rcode_nxdomain;
    }
    return false;
}
