#include "probe/answer_check.h"
#include "wire_message_builder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace wire_test;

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

} // namespace
