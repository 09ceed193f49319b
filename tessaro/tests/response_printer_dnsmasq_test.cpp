/*
 * Checks the decoded text and the hex dump that the response printer makes of answers fetched from
 * a DNS server on this machine. The fixture holds one dnsmasq_server for the whole suite; its
 * helper builds a query, adds an EDNS record on request, sends it and hands back the raw answer.
 * The tests first make sure that the answer is not empty, then print it into a string. One test
 * fixes the full output, the other looks for the part that is specific to each record type.
 */
#include "tessaro/response_printer.h"
#include "tessaro/tests/captured_output.h"
#include "testing/dnsmasq_server.h"
#include "testing/loopback_dns.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using bytes = std::vector<std::uint8_t>;

// The query with an OPT record (payload 1232), its DO bit set for `dnssec`.
bytes with_opt(bytes query, bool dnssec) {
    // Byte 11 is the low byte of the header's additional-record count. It is overwritten, not
    // added to, so the query must have its full 12-byte header and no additional records yet.
    query[11] = 1;
    // After the root owner name and type 41 comes the payload size, in the place of the class:
    // 0x04D0 is 1232. The four TTL bytes carry the extended code, the version and the flags, whose
    // top bit is DO. The last two zeros are the data length, so no options follow.
    const bytes opt = {0, 0, 41, 0x04, 0xD0, 0, 0, static_cast<std::uint8_t>(dnssec ? 0x80 : 0),
                       0, 0, 0};
    query.insert(query.end(), opt.begin(), opt.end());
    return query;
}

class printed_dnsmasq_answers : public testing::Test {
protected:
    static void SetUpTestSuite() { dns = new dnsmasq_server(); }
    static void TearDownTestSuite() {
        delete dns;
        dns = nullptr;
    }
    static bytes answer_to(const std::string& name, std::uint16_t type, bool edns = false,
                           bool dnssec = false) {
        bytes query = make_dns_query(name, 0x4242, type);
        if (edns) {
            query = with_opt(query, dnssec);
        }
        // A failed exchange becomes an empty vector, so callers must test for emptiness before
        // they judge the printed text.
        return exchange_dns(dns->address(), dns->port(), query, std::chrono::seconds(2))
            .value_or(bytes{});
    }

    static dnsmasq_server* dns;
};

dnsmasq_server* printed_dnsmasq_answers::dns = nullptr;

TEST_F(printed_dnsmasq_answers, a_whole_answer_decoded_and_dumped) {
    const auto answer = answer_to("www.vantoro.test", 1);
    ASSERT_FALSE(answer.empty());
    const std::string separator =
        "-------------------------------- Response --------------------------------\n";
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_response(answer, out); }),
              separator +
                  "ID: 0x4242\n"
                  "Flags: 0x8580(OPCode: Query/RCode: No Error))\n"
                  "Questions RR Count: 1\n"
                  "Answer RR Count: 1\n"
                  "Authority RR Count: 0\n"
                  "Additional RR Count: 0\n"
                  "Questions RR:\n"
                  "   Name: www.vantoro.test\n"
                  "   Type: 0x0001(A Record)\n"
                  "   Classes: 0x0001(Class IN))\n"
                  "Answer RR:\n"
                  " RR(1)\n"
                  "   Name: www.vantoro.test\n"
                  "   Type: 0x0001(A Record)\n"
                  "   Classes: 0x0001(Class IN))\n"
                  "   TTL: 0\n"
                  "   Length: 4\n"
                  "   Data: 192.0.2.10\n" +
                  separator);

    const std::string hex_line =
        "------------------------------ Response Hex ------------------------------\n";
    // The answer has 50 bytes: 12 of header, 22 of question and 16 of record. That makes three
    // full rows and a last one with 2 bytes. Its 14 missing cells take three columns each, and 3
    // more spaces stand for the gap between the halves and the two before the characters.
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_response_hex(answer, out); }),
              hex_line +
                  "0000  42 42 85 80 00 01 00 01  00 00 00 00 03 77 77 77   BB...... .....www\n"
                  "0010   07 76 61 6e 74 6f 72 6f  04 74 65 73 74 00 00 01   .vantoro .test...\n"
                  "0020   00 01 c0 0c 00 01 00 01  00 00 00 00 00 04 c0 00   ........ ........\n"
                  "0030   02 0a " +
                  std::string(14 * 3 + 3, ' ') + "..\n" + hex_line);
}

TEST_F(printed_dnsmasq_answers, record_data_of_every_kind) {
    struct answer_case {
        const char* name;
        std::uint16_t type;
        bool edns;
        bool dnssec;
        std::string expected;
    };
    // Each expected text is a fragment, so only the part that matters for the type is fixed. The
    // first OPT case stops right before the payload size, which leaves the server free to choose
    // that number.
    const answer_case cases[] = {
        {"www.vantoro.test", 28, false, false,
         "   Type: 0x001c(AAAA Record)\n   Classes: 0x0001(Class IN))\n   TTL: 0\n"
         "   Length: 16\n   Data: 2001:DB8::10\n"},
        {"alias.vantoro.test", 5, false, false, "   Length: 18\n   Data: www.vantoro.test\n"},
        {"vantoro.test", 15, false, false,
         "   Data: Preference: 10\n         Mail Exchange: mail.vantoro.test\n"},
        {"txt.vantoro.test", 16, false, false,
         "   Length: 20\n   Data: Length: 19\n         TXT: \"vantoro test record\"\n"},
        {"_dns._udp.vantoro.test", 33, false, false,
         "   Data: Priority: 1\n         Weight: 2\n         Port: 53\n"
         "         Target: www.vantoro.test\n"},
        {"soa.vantoro.test", 6, false, false,
         "   Data: Primary Name Server: ns.vantoro.test\n"
         "         Responsible authority's mailbox: hostmaster.vantoro.test\n"
         "         Serial Number: 1\n"
         "         Refresh Interval: 3600(1 hour)\n"
         "         Retry Interval: 600(10 minutes)\n"
         "         Expire Limit: 86400(1 day)\n"
         "         Minimum TTL: 300(5 minutes)\n"},
        {"vantoro.test", 257, false, false,
         "   Length: 17   Data: Flags: 0\n         Length: 5\n         Tag: \"issue\"\n"
         "         Value: \"ca.example\"\n"},
        {"10.2.0.192.in-addr.arpa", 12, false, false,
         "   Name: 10.2.0.192.in-addr.arpa\n   Type: 0x000c(PTR Record)\n"
         "   Classes: 0x0001(Class IN))\n   TTL: 0\n   Length: 18\n   Data: www.vantoro.test\n"},
        {"www.vantoro.test", 1, true, false,
         "Additional RR:\n RR(1)\n   Name: <Root>\n   Type: 0x0029(OPT/EDNS Record)\n"
         "   Data: UDP Playload Size: "},
        {"www.vantoro.test", 1, true, true,
         "         EDNS Version: 0\n         Server can handle DNSSEC security RRs.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        const auto answer = answer_to(c.name, c.type, c.edns, c.dnssec);
        ASSERT_FALSE(answer.empty());
        const std::string text =
            captured_output([&](std::FILE* out) { print_response(answer, out); });
        // The whole output is attached to a failure, because a missing fragment alone would not
        // show what was printed instead.
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(text.find("<malformed>"), std::string::npos) << text;
    }
}

} // namespace
