#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DNS messages written byte by byte for the tests of the reply checks, so a
// test can build what no server would send.
namespace wire_test {

using bytes = std::vector<std::uint8_t>;

inline void put16(bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A name in wire form from dotted text; a "@NN" label is a pointer to offset NN.
inline bytes name(const std::string& text) {
    bytes out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto dot = text.find('.', start);
        const auto label = text.substr(start, dot - start);
        if (label[0] == '@') {
            put16(out, static_cast<std::uint16_t>(0xC000 | std::stoi(label.substr(1))));
            return out;
        }
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

inline bytes record(const bytes& owner, std::uint16_t type, const bytes& data) {
    bytes out = owner;
    put16(out, type);
    put16(out, 1);
    out.insert(out.end(), {0, 0, 0x0E, 0x10});
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A message with ID 0x4242, the flags, one question (A IN) and the answers.
inline bytes message(std::uint16_t flags, const std::string& question,
                     const std::vector<bytes>& answers, std::uint16_t additional = 0) {
    bytes out;
    put16(out, 0x4242);
    put16(out, flags);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(answers.size()));
    put16(out, 0);
    put16(out, additional);
    const auto asked = name(question);
    out.insert(out.end(), asked.begin(), asked.end());
    put16(out, 1);
    put16(out, 1);
    for (const auto& answer : answers) {
        out.insert(out.end(), answer.begin(), answer.end());
    }
    return out;
}

inline const bytes address = {192, 0, 2, 1};
inline constexpr std::uint16_t a = 1;
inline constexpr std::uint16_t cname = 5;
// Offset 12 is the question name in every message here.
inline const bytes to_question = name("@12");

} // namespace wire_test
