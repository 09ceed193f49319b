#include "probe/answer_check.h"

#include "probe/dns_message.h"

#include <arpa/inet.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t type_cname = 5;
constexpr std::uint16_t rcode_mask = 0x000F;

// The address an A or AAAA record carries, as text; empty for other records
// and for data of the wrong length.
std::string address_text(const byte_reader& message, const message_record& found) {
    const int family = found.type == 1 ? AF_INET : found.type == 28 ? AF_INET6 : AF_UNSPEC;
    const std::size_t length = family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
    const auto data = message.bytes(found.data, found.data_length);
    if (length == 0 || !data || data->size() != length) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    return ::inet_ntop(family, data->data(), text, sizeof text) != nullptr ? text : "";
}

// The records of the answer section that answer `asked`: of its type and
// class, owned by the question name or by a name the answer's own CNAME
// records lead to from it.
std::size_t records_answering(const byte_reader& message, const message_question& asked,
                              const message_sections& records,
                              std::string* first_address = nullptr) {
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
            if (count == 0 && first_address != nullptr) {
                *first_address = address_text(message, found);
            }
            ++count;
        }
    }
    return count;
}

bool same_question(const message_question& asked, const message_question& echoed) {
    return asked.name == echoed.name && asked.type == echoed.type &&
           asked.record_class == echoed.record_class;
}

} // namespace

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
    if (answer.size() < dns_header_size || !id || id != sent.u16(0) || !flags ||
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
    reply.authenticated = (*flags & 0x0020) != 0;
    // A cut or malformed record section leaves the reply without answers.
    if (const auto records = read_sections(message, *echoed)) {
        reply.answering_records =
            records_answering(message, *asked, *records, &reply.first_address);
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
