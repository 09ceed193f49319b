/*
 * Checks that answer_passes_check looks through an answer's additional records for an OPT record,
 * whatever options it carries and wherever it stands among them, and asks for the DO bit when
 * DNSSEC is on. Two local builders make the OPT record and the complete answer, and a table pairs
 * each answer with the expected verdict.
 */
#include "probe/tests/wire_message_builder.h"
#include "tessaro/answer_validation.h"
#include "tessaro/probe_config.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace wire_test;

TEST(answer_passes_check, finds_the_opt_record_by_walking) {
    const bytes query = message(0x0100, "www.vantoro.test", {});
    // Lays the record out by hand: root name, type 41, the payload size in the class field, two
    // zero bytes, then flags and option length.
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
    const auto with_additional = [&](std::vector<bytes> additional) {
        auto out = message(0x8180, "www.vantoro.test", {record(to_question, a, address)},
                           static_cast<std::uint16_t>(additional.size()));
        for (const auto& r : additional) {
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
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
             // Dropping three of the four padding bytes leaves an option length of 8 with only 5
             // bytes behind it.
             out.resize(out.size() - 3);
             return out;
         }(),
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe_config config;
        config.edns = true;
        config.dnssec = c.dnssec;
        EXPECT_EQ(answer_passes_check(config, c.answer, query), c.passes);
    }
}

} // namespace
