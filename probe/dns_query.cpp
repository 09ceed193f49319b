/*
 * Turns a question into the bytes of a DNS query, numbers high byte first. The name is encoded
 * first, straight into its place behind the header, because its length decides where everything
 * after it goes. The header, the question's type and class and any OPT record are written only
 * once the total is known to fit.
 */
#include "probe/dns_query.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t header_size = 12;
constexpr std::size_t longest_encoded_name = 255;

constexpr std::uint16_t type_opt = 41;
constexpr std::size_t question_tail = 4; // type and class
// Owner 1, type 2, class 2, TTL 4 and data length 2 bytes.
constexpr std::size_t opt_size = 11;

void put16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::optional<std::size_t> encode_domain_name(std::string_view text, std::span<std::uint8_t> out) {
    constexpr std::size_t longest_label = 63;
    if (text == ".") {
        // The loop then has nothing to do and the root comes out as one zero byte.
        text = {};
    } else if (text.empty()) {
        return std::nullopt;
    } else if (text.back() == '.') {
        text.remove_suffix(1);
    }
    // Every label adds its length byte; the root adds the final zero.
    if (text.size() + (text.empty() ? 1 : 2) > std::min(longest_encoded_name, out.size())) {
        // "example.com" takes 11 + 2 = 13 bytes, as each dot gives its place to a length byte.
        // This bound lets the loop below write without checks of its own.
        return std::nullopt;
    }
    std::size_t used = 0;
    while (!text.empty()) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        // An empty label would write a zero length and end the name early; one over 63 would run
        // into the top bits that mark a pointer.
        if (label.empty() || label.size() > longest_label) {
            return std::nullopt;
        }
        out[used] = static_cast<std::uint8_t>(label.size());
        std::memcpy(&out[used + 1], label.data(), label.size());
        used += 1 + label.size();
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
        if (text.empty()) {
            return std::nullopt; // "a.." ends in an empty label
        }
    }
    out[used] = 0;
    return used + 1;
}

std::optional<std::size_t> write_dns_query(const dns_header& header, const dns_question& question,
                                           const std::optional<dns_opt_record>& opt,
                                           std::span<std::uint8_t> out) {
    if (out.size() < header_size) {
        return std::nullopt;
    }
    const auto name_length = encode_domain_name(question.name, out.subspan(header_size));
    if (!name_length) {
        return std::nullopt;
    }
    // For "example.com" this is 12 + 13 + 4 = 29, or 40 in total with an OPT record.
    const std::size_t end = header_size + *name_length + question_tail;
    const std::size_t total = end + (opt ? opt_size : 0);
    if (total > out.size()) {
        return std::nullopt;
    }
    put16(out, 0, header.id);
    put16(out, 2, header.flags);
    put16(out, 4, header.question_count);
    put16(out, 6, header.answer_count);
    put16(out, 8, header.authority_count);
    put16(out, 10, header.additional_count);
    put16(out, end - 4, question.type);
    put16(out, end - 2, question.record_class);
    // The header's additional count is not raised here: a caller that passes `opt` sets it.
    if (opt) {
        out[end] = 0; // the root owns it
        put16(out, end + 1, type_opt);
        put16(out, end + 3, opt->payload_size); // the class field carries it
        put16(out, end + 5, 0);                 // extended RCODE and version
        put16(out, end + 7, opt->flags);
        put16(out, end + 9, 0); // no options
    }
    return total;
}

std::optional<std::vector<std::uint8_t>> build_dns_query(const dns_question& question,
                                                         std::uint16_t id, std::uint16_t flags) {
    // Room for the longest name, so a failure below can only mean that the name has no label form.
    std::vector<std::uint8_t> query(header_size + longest_encoded_name + question_tail, 0);
    const auto length = write_dns_query(dns_header{id, flags}, question, std::nullopt, query);
    if (!length) {
        return std::nullopt;
    }
    query.resize(*length);
    return query;
}
