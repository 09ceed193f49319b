/*
 * Checks the text that print_response and print_response_hex write for DNS answers fetched from a
 * running record server. The suite starts one server, both tests share it through a static
 * pointer, and they only query it, so they can run in either order. Each answer must be non-empty
 * before it is printed into a captured stream. The first test then compares the whole output,
 * while the second looks for a fragment per record kind. The expected names, addresses and TTLs
 * come from the server's records, so a change to those records needs the same change here.
 */
#include "probe/response_printer.h"
#include "probe/tests/captured_output.h"
#include "testing/record_server.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class printed_dnsmasq_answers : public testing::Test {
protected:
    // Runs once before the first test of the suite, not before each test, so the cost of starting
    // the server is paid a single time.
    static void SetUpTestSuite() { dns = new record_server(); }
    static void TearDownTestSuite() {
        delete dns;
        dns = nullptr;
    }
    // Set only between SetUpTestSuite and TearDownTestSuite; null before and after.
    static record_server* dns;
};

record_server* printed_dnsmasq_answers::dns = nullptr;

TEST_F(printed_dnsmasq_answers, a_whole_answer_decoded_and_dumped) {
    const auto answer = dns->query("host.zone.test", 1);
    ASSERT_FALSE(answer.empty());
    const std::string separator =
        "-------------------------------- Response --------------------------------\n";
    // Flags 0x8500 are QR (0x8000), AA (0x0400) and RD (0x0100), with opcode and response code
    // both zero. The NS record's length 14 counts ns.zone.test uncompressed: 3 + 5 + 5 bytes for
    // the labels with their length bytes, and 1 for the root.
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_response(answer, out); }),
              separator +
                  "ID: 0x4242\n"
                  "Flags: 0x8500(OPCode: Query/RCode: No Error))\n"
                  "Questions RR Count: 1\n"
                  "Answer RR Count: 1\n"
                  "Authority RR Count: 1\n"
                  "Additional RR Count: 0\n"
                  "Questions RR:\n"
                  "   Name: host.zone.test\n"
                  "   Type: 0x0001(A Record)\n"
                  "   Classes: 0x0001(Class IN))\n"
                  "Answer RR:\n"
                  " RR(1)\n"
                  "   Name: host.zone.test\n"
                  "   Type: 0x0001(A Record)\n"
                  "   Classes: 0x0001(Class IN))\n"
                  "   TTL: 600(10 minutes)\n"
                  "   Length: 4\n"
                  "   Data: 192.0.2.10\n"
                  "Authority RR:\n"
                  " RR(1)\n"
                  "   Name: zone.test\n"
                  "   Type: 0x0002(NS Record)\n"
                  "   Classes: 0x0001(Class IN))\n"
                  "   TTL: 600(10 minutes)\n"
                  "   Length: 14\n"
                  "   Data: ns.zone.test\n" +
                  separator);

    const std::string hex_line =
        "------------------------------ Response Hex ------------------------------\n";
    // The answer is 83 bytes: five rows of 16 and a last row of 3. That row is padded for its 13
    // absent bytes at 3 columns each, plus 1 column for the gap between the groups of eight and 2
    // before the text. The bytes c0 0c at offset 0x20 are a compression pointer to offset 12,
    // where the question name starts, so the dump shows the raw form of a name that the decoded
    // text prints in full.
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_response_hex(answer, out); }),
              hex_line +
                  "0000  42 42 85 00 00 01 00 01  00 01 00 00 04 68 6f 73   BB...... .....hos\n"
                  "0010   74 04 7a 6f 6e 65 04 74  65 73 74 00 00 01 00 01   t.zone.t est.....\n"
                  "0020   c0 0c 00 01 00 01 00 00  02 58 00 04 c0 00 02 0a   ........ .X......\n"
                  "0030   04 7a 6f 6e 65 04 74 65  73 74 00 00 02 00 01 00   .zone.te st......\n"
                  "0040   00 02 58 00 0e 02 6e 73  04 7a 6f 6e 65 04 74 65   ..X...ns .zone.te\n"
                  "0050   73 74 00 " +
                  std::string(13 * 3 + 3, ' ') + "st.\n" + hex_line);
}

TEST_F(printed_dnsmasq_answers, record_data_of_every_kind) {
    struct answer_case {
        const char* name;
        std::uint16_t type;
        bool edns;
        bool dnssec;
        std::string expected;
    };
    // Each expected text must appear as one unbroken run, so the order of its lines counts too.
    // The lengths follow from the data: TXT has 1 length byte and 11 characters, 12 in all; CAA
    // has 1 flag byte, 1 tag length, 5 for the tag and 15 for the value, 22 in all. The first OPT
    // fragment stops before the payload size, so whatever size the server advertises passes.
    const answer_case cases[] = {
        {"host.zone.test", 28, false, false,
         "   Type: 0x001c(AAAA Record)\n   Classes: 0x0001(Class IN))\n   TTL: 600(10 minutes)\n"
         "   Length: 16\n   Data: 2001:DB8::10\n"},
        {"alias.zone.test", 5, false, false, "   Length: 16\n   Data: host.zone.test\n"},
        {"zone.test", 15, false, false,
         "   Data: Preference: 10\n         Mail Exchange: mail.zone.test\n"},
        {"txt.zone.test", 16, false, false,
         "   Length: 12\n   Data: Length: 11\n         TXT: \"hello world\"\n"},
        {"_dns._udp.zone.test", 33, false, false,
         "   Data: Priority: 1\n         Weight: 2\n         Port: 53\n"
         "         Target: host.zone.test\n"},
        {"zone.test", 6, false, false,
         "   Data: Primary Name Server: ns.zone.test\n"
         "         Responsible authority's mailbox: admin.zone.test\n"
         "         Serial Number: 2026121501\n"
         "         Refresh Interval: 1200(20 minutes)\n"
         "         Retry Interval: 120(2 minutes)\n"
         "         Expire Limit: 604800(7 days)\n"
         "         Minimum TTL: 600(10 minutes)\n"},
        {"caa.zone.test", 257, false, false,
         "   Length: 22   Data: Flags: 0\n         Length: 5\n         Tag: \"issue\"\n"
         "         Value: \"letsencrypt.org\"\n"},
        {"10.2.0.192.in-addr.arpa", 12, false, false,
         "   Name: 10.2.0.192.in-addr.arpa\n   Type: 0x000c(PTR Record)\n"},
        {"host.zone.test", 1, true, false,
         "Additional RR:\n RR(1)\n   Name: <Root>\n   Type: 0x0029(OPT/EDNS Record)\n"
         "   Data: UDP Playload Size: "},
        {"host.zone.test", 1, true, true,
         "         EDNS Version: 0\n         Server can handle DNSSEC security RRs.\n"},
    };
    for (const auto& c : cases) {
        // The type is part of the trace because host.zone.test and zone.test each appear in
        // several cases.
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        const auto answer = dns->query(c.name, c.type, c.edns, c.dnssec);
        // An empty answer ends the whole test here, and the remaining cases do not run.
        ASSERT_FALSE(answer.empty());
        const std::string text =
            captured_output([&](std::FILE* out) { print_response(answer, out); });
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // The fragment covers only part of the output; this check also catches a record elsewhere
        // in the same answer that the printer could not decode.
        EXPECT_EQ(text.find("<malformed>"), std::string::npos) << text;
    }
}

} // namespace
