/*
 * Walks a DNS message by offset: a name, question or record comes back with the offset just past
 * it, and the next read starts there. The question is read right behind the header, and the
 * sections follow from the end of the question. Names go through one reader, which follows
 * compression pointers. A failed read fails the whole call, so no caller sees a half-read part.
 */
#include "probe/dns_message.h"

namespace {

// A name has at most 255 bytes, so at most 127 labels; every pointer must
// point strictly backwards, which bounds the jumps by the message length too.
constexpr std::size_t longest_name = 255;

} // namespace

std::optional<message_name> read_name(const byte_reader& message, std::size_t offset) {
    message_name result;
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
            // The lower 14 bits are an offset from the start of the message: bytes C0 0C lead to
            // 12, the first byte after the header.
            const std::size_t target = *pointer & 0x3FFF;
            if (target >= at) {
                return std::nullopt;
            }
            // Only the first pointer fixes the end: a name whose first pointer sits at 40 ends at
            // 42, however far the jumps lead.
            if (!end) {
                end = at + 2;
            }
            at = target;
            continue;
        }
        // Past this check a length is at most 63, as both top bits are clear.
        if ((*length & 0xC0) != 0) {
            return std::nullopt;
        }
        const auto label = message.bytes(at + 1, *length);
        if (!label) {
            return std::nullopt;
        }
        // Keeping the length byte keeps label borders, so the labels "a" and "b" never equal a
        // single label "a.b".
        result.name.push_back(static_cast<char>(*length));
        for (const std::uint8_t byte : *label) {
            result.name.push_back(
                static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
        }
        // Also ends a loop that the backwards rule allows: labels at 12 that run up to a pointer
        // at 20 leading back to 12. Each round lengthens the name until it is refused.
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

std::optional<message_question> read_question(const byte_reader& message) {
    const auto name = read_name(message, dns_header_size);
    if (!name) {
        return std::nullopt;
    }
    const auto type = message.u16(name->end);
    const auto record_class = message.u16(name->end + 2);
    if (!type || !record_class) {
        return std::nullopt;
    }
    return message_question{name->name, *type, *record_class, name->end + 4};
}

std::optional<message_record> read_record(const byte_reader& message, std::size_t offset) {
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
    return message_record{owner->name,
                          *type,
                          *record_class,
                          *ttl,
                          owner->end + 10,
                          *data_length,
                          owner->end + 10 + *data_length};
}

std::optional<message_sections> read_sections(const byte_reader& message,
                                              const message_question& asked) {
    // Covers all four counts, so the three reads below can be dereferenced unchecked.
    const auto counts = message.bytes(4, 8);
    if (!counts) {
        return std::nullopt;
    }
    const auto answers = *message.u16(6);
    const auto authorities = *message.u16(8);
    const auto additionals = *message.u16(10);
    message_sections result;
    std::size_t at = asked.end;
    const std::size_t total = std::size_t{answers} + authorities + additionals;
    for (std::size_t i = 0; i < total; ++i) {
        auto next = read_record(message, at);
        if (!next) {
            return std::nullopt;
        }
        at = next->end;
        // Authority records are read only to find where they end. With 2 answers, 1 authority and
        // 1 additional, index 2 is dropped and index 3 goes to the additionals.
        if (i < answers) {
            result.answers.push_back(std::move(*next));
        } else if (i >= std::size_t{answers} + authorities) {
            result.additionals.push_back(std::move(*next));
        }
    }
    return result;
}
