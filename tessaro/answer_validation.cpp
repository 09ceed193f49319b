#include "tessaro/answer_validation.h"

#include "probe/dns_message.h"
#include "tessaro/probe_config.h"

namespace {

constexpr std::uint16_t type_opt = 41;
constexpr std::uint16_t opt_flag_do = 0x8000;

} // namespace

bool answer_passes_check(const probe_config& config, std::span<const std::uint8_t> answer,
                         std::span<const std::uint8_t> sent_query) {
    const byte_reader message(answer);
    const byte_reader sent(sent_query);
    const auto id = message.u16(0);
    const auto question_count = message.u16(4);
    if (answer.size() < dns_header_size || !id || id != sent.u16(0) || question_count == 0) {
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
