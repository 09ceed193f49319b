/*
 * Builds the bytes of a DNS query with a single question. build_dns_query lays out the header, has
 * encode_domain_name write the name straight behind it, then adds type and class and cuts the
 * buffer to the length used. A name that cannot be encoded yields no query at all.
 */
#include "probe/dns_query.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t header_size = 12;
constexpr std::size_t longest_encoded_name = 255;

// Writes the high byte first, as DNS wants it: 0x1234 becomes 0x12, 0x34. The caller must make
// sure that both bytes lie inside `out`.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::optional<std::size_t> encode_domain_name(std::string_view text, std::span<std::uint8_t> out) {
    constexpr std::size_t longest_label = 63;
    if (text == ".") {
        // The root has no labels: the loop is skipped and the result is a single zero byte.
        text = {};
    } else if (text.empty()) {
        return std::nullopt;
    } else if (text.back() == '.') {
        text.remove_suffix(1);
    }
    // Every label adds its length byte; the root adds the final zero.
    if (text.size() + (text.empty() ? 1 : 2) > std::min(longest_encoded_name, out.size())) {
        return std::nullopt;
    }
    // The size check above covers every write below: "example.com" has 11 characters and needs 13
    // bytes, 7 example 3 com 0, since each dot's place is taken by a length byte.
    std::size_t used = 0;
    while (!text.empty()) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        // An empty label, as in "a..b" or ".a", must be refused because its zero length byte would
        // end the name early.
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

std::optional<std::vector<std::uint8_t>> build_dns_query(const dns_question& question,
                                                         std::uint16_t id, std::uint16_t flags) {
    // Sized for the longest name and filled with zeros, which leaves the three record counts after
    // QDCOUNT at 0.
    std::vector<std::uint8_t> query(header_size + longest_encoded_name + 4, 0);
    const auto name_length = encode_domain_name(
        question.name, std::span<std::uint8_t>(query).subspan(header_size, longest_encoded_name));
    if (!name_length) {
        return std::nullopt;
    }
    put16(query, 0, id);
    put16(query, 2, flags);
    put16(query, 4, 1); // QDCOUNT
    const std::size_t end = header_size + *name_length;
    put16(query, end, question.type);
    put16(query, end + 2, question.record_class);
    // Drops the unused room, so the caller can send the vector's whole size.
    query.resize(end + 4);
    return query;
}
