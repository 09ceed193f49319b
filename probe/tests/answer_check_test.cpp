/*
 * Builds DNS messages byte by byte and checks which of them two functions accept as answers. Small
 * builders for names, records and whole messages nest into each other, and tables of cases pair
 * each message with the expected verdict. Compressed names depend on the layout: the question
 * starts right after the 12-byte header, so a pointer to offset 12 means the question name.
 * Malformed messages are made by altering a well-formed one, which leaves a single thing wrong.
 */
#include "probe/answer_check.h"
#include "probe/probe_config.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// High byte first, as DNS has it: 0x8180 becomes 0x81, 0x80.
void put16(bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A name in wire form from dotted text; a "@NN" label is a pointer to offset NN.
bytes name(const std::string& text) {
    bytes out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto dot = text.find('.', start);
        // For the last label dot is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        const auto label = text.substr(start, dot - start);
        if (label[0] == '@') {
            // The two top bits mark a pointer, so "@12" gives 0xC00C. A pointer ends the name,
            // hence the return without a closing zero byte.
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

// Class IN and a TTL of 0x0E10, 3600 seconds, are fixed. With a 2-byte pointer as owner and a
// 4-byte address the record is 2 + 10 + 4 = 16 bytes long.
bytes record(const bytes& owner, std::uint16_t type, const bytes& data) {
    bytes out = owner;
    put16(out, type);
    put16(out, 1);
    out.insert(out.end(), {0, 0, 0x0E, 0x10});
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A message with ID 0x4242, the flags, one question (A IN) and the answers.
bytes message(std::uint16_t flags, const std::string& question, const std::vector<bytes>& answers,
              std::uint16_t additional = 0) {
    bytes out;
    put16(out, 0x4242);
    put16(out, flags);
    put16(out, 1);
    put16(out, static_cast<std::uint16_t>(answers.size()));
    put16(out, 0);
    // Just the count: the caller has to append that many records itself, after the answers.
    put16(out, additional);
    const auto asked = name(question);
    out.insert(out.end(), asked.begin(), asked.end());
    // Type A, then class IN. For the 18-byte test name the question ends at 12 + 18 + 4 = 34,
    // where the first answer record begins.
    put16(out, 1);
    put16(out, 1);
    for (const auto& answer : answers) {
        out.insert(out.end(), answer.begin(), answer.end());
    }
    return out;
}

const bytes address = {192, 0, 2, 1};
constexpr std::uint16_t a = 1;
constexpr std::uint16_t cname = 5;
// Offset 12 is the question name in every message here.
const bytes to_question = name("@12");

// CNAMEs must be followed whatever the order of the records, and a loop must come to an end. The
// first record starts at offset 34, so "@34" as its owner points at itself and "@40" points ahead;
// both must be refused. Flags 0x8182 differ from 0x8180 in the response code, 2 in place of 0.
TEST(answer_answers_question, walks_the_answer_section) {
    const bytes query = message(0x0100, "www.vantoro.test", {});
    struct {
        const char* what;
        bytes answer;
        bool answers;
    } cases[] = {
        {"an A record for the question",
         message(0x8180, "www.vantoro.test", {record(to_question, a, address)}), true},
        {"the question in other case",
         message(0x8180, "WWW.Vantoro.TEST", {record(to_question, a, address)}), true},
        {"a CNAME, then an A record for its target",
         message(0x8180, "www.vantoro.test",
                 {record(to_question, cname, name("other.vantoro.test")),
                  record(name("other.vantoro.test"), a, address)}),
         true},
        {"the A record before the CNAME that leads to it",
         message(0x8180, "www.vantoro.test",
                 {record(name("other.vantoro.test"), a, address),
                  record(to_question, cname, name("other.vantoro.test"))}),
         true},
        {"a CNAME loop without an address",
         message(0x8180, "www.vantoro.test",
                 {record(to_question, cname, name("other.vantoro.test")),
                  record(name("other.vantoro.test"), cname, to_question)}),
         false},
        {"an A record for a name no CNAME leads to",
         message(0x8180, "www.vantoro.test", {record(name("other.vantoro.test"), a, address)}),
         false},
        {"SERVFAIL with an answer",
         message(0x8182, "www.vantoro.test", {record(to_question, a, address)}), false},
        {"a pointer to itself",
         message(0x8180, "www.vantoro.test", {record(name("@34"), a, address)}), false},
        {"a pointer forwards",
         message(0x8180, "www.vantoro.test", {record(name("@40"), a, address)}), false},
        {"an answer count beyond the records",
         [] {
             auto answer = message(0x8180, "www.vantoro.test", {record(to_question, a, address)});
             // Byte 7 is the low half of the answer count. It now claims two records, and the walk
             // runs out of data at the second.
             answer[7] = 2;
             return answer;
         }(),
         false},
        {"record data running past the end",
         [] {
             auto answer = message(0x8180, "www.vantoro.test", {record(to_question, a, address)});
             // The data length still says 4 while 3 bytes are left.
             answer.pop_back();
             return answer;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer_answers_question(c.answer, query), c.answers);
    }
}

TEST(answer_passes_check, finds_the_opt_record_by_walking) {
    const bytes query = message(0x0100, "www.vantoro.test", {});
    // An OPT record reuses the usual fields: the owner is the root, the class holds the UDP
    // payload size, and the TTL is split into extended response code, version and 16 flag bits.
    // The DO bit is the top one, 0x8000. Without options the record is 11 bytes long.
    const auto opt = [](std::uint32_t flags, const bytes& options) {
        bytes out = {0};
        put16(out, 41);
        put16(out, 1232);
        out.push_back(0);
        out.push_back(0);
        put16(out, static_cast<std::uint16_t>(flags));
        put16(out, static_cast<std::uint16_t>(options.size()));
        out.insert(out.end(), options.begin(), options.end());
        return out;
    };
    const bytes padding = {0, 12, 0, 4, 0, 0, 0, 0};
    // Passes the number of records to message for the header and then appends them, so count and
    // content agree.
    const auto with_additional = [&](std::vector<bytes> additional) {
        auto out = message(0x8180, "www.vantoro.test", {record(to_question, a, address)},
                           static_cast<std::uint16_t>(additional.size()));
        for (const auto& r : additional) {
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    // With dnssec set, an OPT record without the DO bit must fail. The case with an A record ahead
    // of the OPT fails for code that looks just at the first additional record.
    struct {
        const char* what;
        bytes answer;
        bool dnssec;
        bool passes;
    } cases[] = {
        {"OPT with padding", with_additional({opt(0, padding)}), false, true},
        {"OPT with the DO bit and padding", with_additional({opt(0x8000, padding)}), true, true},
        {"OPT without the DO bit", with_additional({opt(0, padding)}), true, false},
        {"OPT after another record", with_additional({record(to_question, a, address), opt(0, {})}),
         false, true},
        {"no OPT among the additional records", with_additional({record(to_question, a, address)}),
         false, false},
        {"an OPT cut short",
         [&] {
             auto out = with_additional({opt(0, padding)});
             // The OPT with padding is 11 + 8 = 19 bytes. Cutting 3 leaves its fixed part whole
             // and the options shorter than their stated length.
             out.resize(out.size() - 3);
             return out;
         }(),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe_config config;
        // Turns on the demand for an OPT record that these cases are about.
        config.edns = true;
        config.dnssec = c.dnssec;
        EXPECT_EQ(answer_passes_check(config, c.answer, query), c.passes);
    }
}

} // namespace
