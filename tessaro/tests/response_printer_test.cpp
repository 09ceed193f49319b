/*
 * Feeds hand-built DNS messages to the response printer and compares the text it writes with fixed
 * strings. Small builders supply the 12-byte header, the usual question and the TXT records, and
 * the local plus operator joins them into a message. Since the question takes 12 bytes as well,
 * the first answer starts at offset 24, and the compression pointers in the test data rely on
 * these positions. The tests go from single pieces, such as flags, durations and names, to whole
 * messages, damaged ones and text with control characters.
 */
#include "tessaro/response_printer.h"
#include "tessaro/tests/captured_output.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// This line opens and closes the decoded output, also when the message is malformed.
const std::string separator =
    "-------------------------------- Response --------------------------------\n";
const std::string hex_line =
    "------------------------------ Response Hex ------------------------------\n";

std::string decoded(const bytes& message) {
    return captured_output([&](std::FILE* out) { print_response(message, out); });
}

std::string hex(const bytes& message) {
    return captured_output([&](std::FILE* out) { print_response_hex(message, out); });
}

// A header with the given counts, flags 0x8180 and ID 0x1234.
bytes header(std::uint16_t qd, std::uint16_t an, std::uint16_t ns, std::uint16_t ar) {
    // Every count is split into two bytes with the high one first, as DNS sends it: 65535 becomes
    // 0xFF, 0xFF. The counts are not checked against the records that follow, which lets a test
    // announce more than it supplies.
    return {0x12,
            0x34,
            0x81,
            0x80,
            static_cast<std::uint8_t>(qd >> 8),
            static_cast<std::uint8_t>(qd),
            static_cast<std::uint8_t>(an >> 8),
            static_cast<std::uint8_t>(an),
            static_cast<std::uint8_t>(ns >> 8),
            static_cast<std::uint8_t>(ns),
            static_cast<std::uint8_t>(ar >> 8),
            static_cast<std::uint8_t>(ar)};
}

// The left operand is taken by value, so a chain such as header + question + record grows a copy
// and leaves the shared constants untouched.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "a.test" with type A, class IN: the usual question, at offset 12.
const bytes question_a_test = {1, 'a', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};

// These two lines match the ID and flags that header() writes, so both have to change together.
const std::string header_text = "ID: 0x1234\n"
                                "Flags: 0x8180(OPCode: Query/RCode: No Error))\n";

TEST(response_hex, rows_offsets_and_character_columns) {
    bytes seventeen;
    for (std::uint8_t i = 0; i < 17; ++i) {
        seventeen.push_back(static_cast<std::uint8_t>('A' + i));
    }
    // This replaces the 'D' at index 3. The hex column must still show 07, while the character
    // column shows a dot.
    seventeen[3] = 0x07; // not printable
    // Seventeen bytes are one more than a row holds, so the second row starts at offset 0x10 with
    // a single byte. Padding for 15 empty cells of three columns, plus 3 for the gaps, keeps its
    // character under the first character of the row above.
    EXPECT_EQ(hex(seventeen),
              hex_line +
                  "0000  41 42 43 07 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50   ABC.EFGH IJKLMNOP\n"
                  "0010   51 " +
                  std::string(15 * 3 + 3, ' ') + "Q\n" + hex_line);

    // Exactly one full row must not be followed by an empty second one.
    bytes sixteen(16, 0x30);
    EXPECT_EQ(hex(sixteen),
              hex_line +
                  "0000  30 30 30 30 30 30 30 30  30 30 30 30 30 30 30 30   00000000 00000000\n" +
                  hex_line);

    // With no bytes at all there is no offset, just a blank line between the two rulers.
    EXPECT_EQ(hex({}), hex_line + "\n" + hex_line);
}

TEST(response_pieces, flags_durations_types_and_classes) {
    struct text_case {
        std::uint32_t value;
        std::string expected;
    };
    // The operation code sits in bits 11 to 14 and the response code in the low four bits. For
    // 0x2805 that gives 5, Update, and 5, Query Refused. Codes without a name appear as numbers,
    // the response code in hexadecimal: 0x180B gives 3 and b. A flags value of zero gets no text,
    // only the line end.
    const text_case flags[] = {{0x8180, "(OPCode: Query/RCode: No Error))\n"},
                               {0, "\n"},
                               {0x2805, "(OPCode: Update/RCode: Query Refused))\n"},
                               {0x180B, "(OPCode: 3/RCode: b))\n"},
                               {0x800A, "(OPCode: Query/RCode: Name not contained in zone))\n"}};
    for (const auto& c : flags) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(captured_output([&](std::FILE* out) {
                      print_flags_text(static_cast<std::uint16_t>(c.value), out);
                  }),
                  c.expected);
    }

    // Nothing is printed below one minute. A month counts as 30 days and a year as 365, units that
    // come to zero are left out, and one of a unit is singular. 90061 is 86400 + 3600 + 60 + 1,
    // hence one of each from day to second. The last case is the largest TTL that fits in 32 bits.
    const text_case durations[] = {
        {59, ""},
        {60, "(1 minute)"},
        {7200, "(2 hours)"},
        {90061, "(1 day 1 hour 1 minute 1 second)"},
        {31536000 + 2 * 2592000 + 5, "(1 year 2 months 5 seconds)"},
        {0xFFFFFFFF, "(136 years 2 months 10 days 6 hours 28 minutes 15 seconds)"}};
    for (const auto& c : durations) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(captured_output([&](std::FILE* out) { print_duration(c.value, out); }),
                  c.expected);
    }

    // The cases from 65280 on check both ends of the private range and the reserved value right
    // after it. Types without a name, here 38, 100 and 0, still have to end the line.
    const text_case types[] = {{1, "(A Record)\n"},
                               {23, "(NSAP PTR Record)\n"},
                               {41, "(OPT/EDNS Record)\n"},
                               {56, "(NINFO Record)\n"},
                               {257, "(CAA Record)\n"},
                               {32769, "(DLV Record)\n"},
                               {65280, "(Reserved Private use Record)\n"},
                               {65534, "(Reserved Private use Record)\n"},
                               {65535, "(Reserved Record)\n"},
                               {38, "\n"},
                               {100, "\n"},
                               {0, "\n"}};
    for (const auto& c : types) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(captured_output([&](std::FILE* out) {
                      print_type_text(static_cast<std::uint16_t>(c.value), out);
                  }),
                  c.expected);
    }

    // The top bit is separate from the class number: 0x8001 is class 1 with the extra wording.
    // With 0x8000 the remaining class is 0, which has no name, so the wording is dropped too.
    const text_case classes[] = {{0, "\n"},
                                 {1, "(Class IN))\n"},
                                 {0x8001, "(Class IN/Unicast Queries or Cache Flush))\n"},
                                 {3, "(Class CHAOS))\n"},
                                 {255, "(Class ALL))\n"},
                                 {5, "\n"},
                                 {0x8000, "\n"}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(captured_output([&](std::FILE* out) {
                      print_class_text(static_cast<std::uint16_t>(c.value), out);
                  }),
                  c.expected);
    }
}

TEST(response_pieces, domain_names_with_compression) {
    // Offsets: 0 "test" root; 6 "a" + pointer to 0; 10 pointer to 6; 12 "b" + pointer to 10;
    // then broken names from 17 on.
    const bytes message = {4,   't',  'e', 's', 't',  0,  1,    'a', 0xC0, 0,   0xC0, 6,  1,
                           'b', 0xC0, 10,  0,   0xC0, 17, 0xC0, 30,  1,    'x', 0xC0, 21, 0x40};
    // The length is the number of bytes the name takes up at its own offset, which is what a
    // caller needs to find the next field. It ends with the first pointer: "b.a.test" at 12 is a
    // label of two bytes and a pointer of two, so 4, although two more pointers are followed.
    struct name_case {
        std::size_t offset;
        std::string text;
        std::size_t length;
    };
    const name_case cases[] = {
        {0, "test", 6},           {5, "<Root>", 1},    {6, "a.test", 4},
        {10, "a.test", 2},        {12, "b.a.test", 4}, {17, "<malformed>", 0}, // points at itself
        {19, "<malformed>", 0}, // points forward, past the end
        {21, "<malformed>", 0}, // label then a pointer back into itself: a loop
        {25, "<malformed>", 0}, // reserved label type
        {26, "<malformed>", 0}, // offset at the end
        {1000, "<malformed>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // A starting value that no case expects proves that the call itself returned the 0 for a
        // malformed name.
        std::size_t length = 99;
        EXPECT_EQ(captured_output(
                      [&](std::FILE* out) { length = print_domain_name(message, c.offset, out); }),
                  c.text);
        EXPECT_EQ(length, c.length);
    }

    // Five labels of 63 bytes, the longest a label may be, make 5 * 64 + 1 = 321 bytes, above the
    // 255 that DNS allows for a name. Each label is valid by itself, so only a check of the total
    // can refuse it. The labels read before that point must not show up in the output.
    bytes long_name;
    for (int i = 0; i < 5; ++i) {
        long_name.push_back(63);
        long_name.insert(long_name.end(), 63, 'x');
    }
    long_name.push_back(0);
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_domain_name(long_name, 0, out); }),
              "<malformed>");
}

TEST(response_decoded, records_of_every_layout) {
    const bytes a_record = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 59, 0, 4, 192, 0, 2, 1};
    // An A record with five bytes of data instead of four: its length is printed but no address.
    // The class has its top bit set, and the TTL of 60 is the first that gets a duration.
    const bytes a_of_five = {0xC0, 12, 0, 1, 0x80, 1, 0, 0, 0, 60, 0, 5, 1, 2, 3, 4, 5};
    const bytes empty_data = {0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0};
    // The type bytes 1, 1 make 257, and the TTL 0x012C is 300. The 8 data bytes are one of flags,
    // one for the tag length, five for "issue" and one of value, which has no length of its own
    // and runs to the end of the data.
    const bytes caa = {0xC0, 12, 1, 1, 0,   1,   0,   0,   1,   0x2C,
                       0,    8,  0, 5, 'i', 's', 's', 'u', 'e', 'x'};
    // This record has DO set and 8 bytes of data: option code 10, length 4 and four bytes of
    // content. The code is printed in hexadecimal, hence "Code: a" below.
    const bytes opt = {0, 0, 41, 0x04, 0xD0, 0, 0, 0x80, 0, 0, 8, 0, 10, 0, 4, 1, 2, 3, 4};
    // The counts must agree with the records joined here, because the printer relies on them to
    // tell where one section ends and the next begins.
    const bytes message =
        header(1, 4, 0, 1) + question_a_test + a_record + a_of_five + empty_data + caa + opt;
    EXPECT_EQ(decoded(message), separator + header_text +
                                    "Questions RR Count: 1\n"
                                    "Answer RR Count: 4\n"
                                    "Authority RR Count: 0\n"
                                    "Additional RR Count: 1\n"
                                    "Questions RR:\n"
                                    "   Name: a.test\n"
                                    "   Type: 0x0001(A Record)\n"
                                    "   Classes: 0x0001(Class IN))\n"
                                    "Answer RR:\n"
                                    " RR(1)\n"
                                    "   Name: a.test\n"
                                    "   Type: 0x0001(A Record)\n"
                                    "   Classes: 0x0001(Class IN))\n"
                                    "   TTL: 59\n"
                                    "   Length: 4\n"
                                    "   Data: 192.0.2.1\n"
                                    " RR(2)\n"
                                    "   Name: a.test\n"
                                    "   Type: 0x0001(A Record)\n"
                                    "   Classes: 0x8001(Class IN/Unicast Queries or Cache Flush))\n"
                                    "   TTL: 60(1 minute)\n"
                                    "   Length: 5\n"
                                    " RR(3)\n"
                                    "   Name: a.test\n"
                                    "   Type: 0x0010(TXT Record)\n"
                                    "   Classes: 0x0001(Class IN))\n"
                                    "   TTL: 0\n"
                                    "   Length: 0 RR(4)\n"
                                    "   Name: a.test\n"
                                    "   Type: 0x0101(CAA Record)\n"
                                    "   Classes: 0x0001(Class IN))\n"
                                    "   TTL: 300(5 minutes)\n"
                                    "   Length: 8   Data: Flags: 0\n"
                                    "         Length: 5\n"
                                    "         Tag: \"issue\"\n"
                                    "         Value: \"x\"\n"
                                    "Additional RR:\n"
                                    " RR(1)\n"
                                    "   Name: <Root>\n"
                                    "   Type: 0x0029(OPT/EDNS Record)\n"
                                    "   Data: UDP Playload Size: 1232\n"
                                    "         Extended RCode: 0\n"
                                    "         EDNS Version: 0\n"
                                    "         Server can handle DNSSEC security RRs.\n"
                                    "         EDNS Option:\n"
                                    "                         Code: a\n"
                                    "                         Length: 4\n" +
                                    separator);
}

TEST(response_decoded, malformed_messages_stop_inside_their_bounds) {
    const bytes a_record = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 59, 0, 4, 192, 0, 2, 1};
    struct malformed_case {
        const char* what;
        bytes message;
        std::string tail; // what the output ends with, before the closing line
    };
    // Each case breaks a different limit. The answer starts at offset 24, so the pointer 0xC0, 24
    // leads back to itself, and 0xFF, 0xFF asks for offset 16383. The 17-byte message has a
    // complete name but two bytes where type and class need four. In the first case the printer
    // stops at the second record instead of repeating the marker for all 65535. In the last one
    // the additional section still prints its title, but its first name is malformed as well.
    const malformed_case cases[] = {
        {"ANCOUNT 65535 with one record", header(1, 65535, 0, 0) + question_a_test + a_record,
         "   Data: 192.0.2.1\n RR(2)\n   Name: <malformed>\n"},
        {"RDLENGTH past the end",
         header(1, 1, 0, 0) + question_a_test + bytes{0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1},
         "   TTL: 1\n   Length: 256 <malformed>\n"},
        {"pointer loop", header(1, 1, 0, 0) + question_a_test + bytes{0xC0, 24, 0, 1},
         " RR(1)\n   Name: <malformed>\n"},
        {"pointer past the end", header(1, 1, 0, 0) + question_a_test + bytes{0xFF, 0xFF, 0, 1},
         " RR(1)\n   Name: <malformed>\n"},
        {"record cut inside its fixed fields",
         header(1, 1, 0, 0) + question_a_test + bytes{0xC0, 12, 0, 1, 0},
         " RR(1)\n   Name: a.test\n<malformed>\n"},
        {"17-byte message", header(1, 0, 0, 0) + bytes{1, 'a', 0, 0, 1},
         "Questions RR:\n   Name: a\n<malformed>\n"},
        {"shorter than a header", bytes{0x12, 0x34, 0x81, 0x80, 0}, separator + "<malformed>\n"},
        {"a broken section loses the later ones",
         header(1, 1, 0, 1) + question_a_test + bytes{0xC0, 99},
         "Answer RR:\n RR(1)\n   Name: <malformed>\n"
         "Additional RR:\n RR(1)\n   Name: <malformed>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = decoded(c.message);
        // Without this check the subtraction below could wrap around for a short output, and
        // substr would throw instead of giving a readable failure.
        ASSERT_GE(text.size(), c.tail.size() + separator.size());
        EXPECT_EQ(text.substr(text.size() - separator.size() - c.tail.size()), c.tail + separator);
    }
}

TEST(response_decoded, record_data_that_overruns_its_length) {
    // An SOA whose data ends after the names, and an MX without its name.
    const bytes soa = {0xC0, 12, 0, 6, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
    // The two data bytes are the preference, so the name would start exactly where the record
    // ends. This record also shows that the broken SOA before it did not stop the section: the
    // next record is still found and decoded.
    const bytes mx = {0xC0, 12, 0, 15, 0, 1, 0, 0, 0, 1, 0, 2, 0, 10};
    const std::string text = decoded(header(1, 2, 0, 0) + question_a_test + soa + mx);
    EXPECT_NE(text.find("   Data: Primary Name Server: <Root>\n"
                        "         Responsible authority's mailbox: <Root><malformed>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   Data: Preference: 10\n         Mail Exchange: <malformed>\n"),
              std::string::npos)
        << text;
    // Overrunning data must not keep the closing line from being printed.
    EXPECT_TRUE(text.ends_with(separator));
}

} // namespace

namespace {

TEST(response_decoded, signature_and_denial_records) {
    // Signature dates print in local time; pin the zone so the text is fixed.
    setenv("TZ", "UTC", 1);
    // The C library picks up the changed variable here. The setting belongs to the process, so it
    // stays in force after this test.
    tzset();
    const bytes rrsig_data = {
        0,    1,    8,    2,    0,    0,    0x0E, 0x10, // A, alg 8, 2 labels, 3600
        0x65, 0x53, 0xF1, 0x00, 0x65, 0x2A, 0x12, 0x80, // 2023-11-14 22:13:20, 2023-10-14 04:01:04
        0x04, 0xD2,                                     // key tag 1234
        0xC0, 12,   0xAB, 0xCD};
    // The length byte is taken from the data: 18 fixed bytes, 2 for the signer's pointer and 2 of
    // signature, 22 in all. The signature is whatever remains after the signer's name, so that
    // name has to be measured correctly.
    const bytes rrsig =
        bytes{0xC0, 12, 0, 46, 0, 1, 0, 0, 0, 60, 0, static_cast<std::uint8_t>(rrsig_data.size())} +
        rrsig_data;
    // The pointer 14 leads into the middle of the question's name, past "a", so the next name
    // reads "b.test". It takes 4 of the 7 data bytes; the other three are the type bit map, shown
    // as plain hexadecimal.
    const bytes nsec = {0xC0, 12, 0, 47, 0, 1, 0, 0, 0, 60, 0, 7, 1, 'b', 0xC0, 14, 0, 1, 0x40};
    // Two bytes are too few for the fixed fields of this type, and the expected Data line stays
    // empty.
    const bytes ds = {0xC0, 12, 0, 43, 0, 1, 0, 0, 0, 60, 0, 2, 1, 2};
    const std::string text = decoded(header(1, 3, 0, 0) + question_a_test + rrsig + nsec + ds);
    EXPECT_NE(text.find("   Length: 22\n"
                        "   Data: Type Covered: 0x0001(A Record)\n"
                        "         Algorithm: RSA/SHA-256\n"
                        "         Labels: 2\n"
                        "         Original TTL: 3600(1 hour)\n"
                        "         Signature Expiration: 2023-11-14 22:13:20\n"
                        "         Signature Inception: 2023-10-14 04:01:04\n"
                        "         Key Tag: 1234\n"
                        "         Signer's name: a.test\n"
                        "         Signature: abcd\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   Length: 7\n"
                        "   Data: Next Domain Name: b.test\n"
                        "         List of Type Bit Map: 000140\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   Length: 2\n   Data: \n"), std::string::npos) << text;
}

} // namespace

namespace {

TEST(response_pieces, control_bytes_from_the_resolver_never_reach_the_terminal_raw) {
    // A label "a<ESC>[2J" and a TXT record "hi<BEL><DEL>中" (UTF-8 passes through).
    const bytes name = {5, 'a', 0x1B, '[', '2', 'J', 0};
    // Escapes use a backslash and three decimal digits: ESC is 27, hence \027. The rest of the
    // label follows unchanged and is harmless text without the ESC.
    EXPECT_EQ(captured_output([&](std::FILE* out) { print_domain_name(name, 0, out); }),
              "a\\027[2J");

    const bytes txt_record = {0xC0, 12, 0, 16,  0,   1,    0,    0,    0,    59,
                              0,    8,  7, 'h', 'i', 0x07, 0x7F, 0xE4, 0xB8, 0xAD};
    const std::string text = decoded(header(1, 1, 0, 0) + question_a_test + txt_record);
    EXPECT_NE(text.find("TXT: \"hi\\007\\127中\""), std::string::npos) << text;
    // The search covers the entire output, so a raw BEL may not appear in another line either.
    EXPECT_EQ(text.find('\x07'), std::string::npos);
}

} // namespace

namespace {

// The bytes of one TXT answer record holding `strings`, owner a.test.
bytes txt_record(const std::vector<bytes>& strings) {
    bytes data;
    for (const auto& piece : strings) {
        // Every string is preceded by one length byte, so none may be longer than 255. The total
        // must stay within 255 as well, because the high byte of the record's data length is fixed
        // at zero below.
        data.push_back(static_cast<std::uint8_t>(piece.size()));
        data.insert(data.end(), piece.begin(), piece.end());
    }
    return bytes{0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 59, 0, static_cast<std::uint8_t>(data.size())} +
           data;
}

TEST(response_pieces, terminal_controls_beyond_ascii_are_escaped_in_names_txt_and_caa) {
    struct escape_case {
        const char* what;
        bytes raw;
        std::string shown;
    };
    // The escaped groups are the control range 0x80 to 0x9F, raw or as UTF-8, the direction
    // overrides and isolates, and bytes that are not valid UTF-8. Every byte of such a character
    // is escaped by itself: 0xC2, 0x9B becomes \194\155. In the cut sequence the 'z' is not
    // swallowed. The emoji must pass although its bytes 0x9F, 0x98 and 0x80 lie in the control
    // range, so the decision has to be made per character and not per byte.
    const escape_case cases[] = {
        {"raw C1 CSI", {'a', 0x9B, '2', 'J'}, "a\\1552J"},
        {"raw C1 range ends", {0x80, 0x9F}, "\\128\\159"},
        {"C1 CSI as UTF-8", {'a', 0xC2, 0x9B, 'b'}, "a\\194\\155b"},
        {"C1 range ends as UTF-8", {0xC2, 0x80, 0xC2, 0x9F}, "\\194\\128\\194\\159"},
        {"right-to-left override", {'x', 0xE2, 0x80, 0xAE, 'y'}, "x\\226\\128\\174y"},
        {"left-to-right embedding", {0xE2, 0x80, 0xAA}, "\\226\\128\\170"},
        {"first isolate", {0xE2, 0x81, 0xA6}, "\\226\\129\\166"},
        {"pop directional isolate", {0xE2, 0x81, 0xA9}, "\\226\\129\\169"},
        {"overlong ESC", {0xC0, 0x9B}, "\\192\\155"},
        {"cut sequence", {0xE4, 0xB8, 'z'}, "\\228\\184z"},
        // Neighbours of the escaped ranges and ordinary text stay as they are.
        {"NBSP and latin", {0xC2, 0xA0, 0xC3, 0xA9}, "\xC2\xA0\xC3\xA9"},
        {"marks next to the overrides",
         {0xE2, 0x80, 0xA9, 0xE2, 0x80, 0xAF},
         "\xE2\x80\xA9\xE2\x80\xAF"},
        {"next to the isolates", {0xE2, 0x81, 0xA5, 0xE2, 0x81, 0xAA}, "\xE2\x81\xA5\xE2\x81\xAA"},
        {"CJK and emoji", {0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}, "中\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The braces create a single element that holds the size, not a vector of that size. It
        // serves as the length byte of the only label, and the zero added next ends the name.
        bytes name = {static_cast<std::uint8_t>(c.raw.size())};
        name = name + c.raw + bytes{0};
        EXPECT_EQ(captured_output([&](std::FILE* out) { print_domain_name(name, 0, out); }),
                  c.shown);

        const std::string txt = decoded(header(1, 1, 0, 0) + question_a_test + txt_record({c.raw}));
        EXPECT_NE(txt.find("TXT: \"" + c.shown + "\"\n"), std::string::npos) << txt;

        // Flags 0, a tag length of 1 and the tag 't' come first, so all bytes after them are the
        // value under test.
        bytes caa_data = bytes{0, 1, 't'} + c.raw;
        const bytes caa = bytes{0xC0, 12, 1, 1,  0, 1,
                                0,    0,  0, 59, 0, static_cast<std::uint8_t>(caa_data.size())} +
                          caa_data;
        const std::string caa_text = decoded(header(1, 1, 0, 0) + question_a_test + caa);
        EXPECT_NE(caa_text.find("Value: \"" + c.shown + "\"\n"), std::string::npos) << caa_text;
    }
}

TEST(response_decoded, txt_with_several_strings_shows_each) {
    // The data length of 11 is three length bytes plus 3, 0 and 5 characters. The empty string in
    // the middle must show its own lines and must not end the list.
    const std::string text = decoded(header(1, 1, 0, 0) + question_a_test +
                                     txt_record({{'o', 'n', 'e'}, {}, {'t', 'h', 'r', 'e', 'e'}}));
    EXPECT_NE(text.find("   Length: 11\n"
                        "   Data: Length: 3\n"
                        "         TXT: \"one\"\n"
                        "         Length: 0\n"
                        "         TXT: \"\"\n"
                        "         Length: 5\n"
                        "         TXT: \"three\"\n"),
              std::string::npos)
        << text;

    // A string whose length byte runs past the record ends in the marker.
    const bytes cut = {0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 59, 0, 6, 2, 'o', 'k', 9, 'a', 'b'};
    // The second string claims 9 bytes but the record holds only 2 more. Those two are printed,
    // and the marker takes the place of the closing quote.
    const std::string cut_text = decoded(header(1, 1, 0, 0) + question_a_test + cut);
    EXPECT_NE(cut_text.find("         TXT: \"ok\"\n"
                            "         Length: 9\n"
                            "         TXT: \"ab<malformed>\n"),
              std::string::npos)
        << cut_text;
}

TEST(response_decoded, srv_priority_prints_in_decimal) {
    // The port bytes 0x13, 0xC4 make 5060. The target is a pointer to the question's name, which
    // brings the data to 8 bytes.
    const bytes srv = {0xC0, 12, 0, 33, 0, 1,  0,    0,    0,    59,
                       0,    8,  0, 10, 0, 20, 0x13, 0xC4, 0xC0, 12};
    const std::string text = decoded(header(1, 1, 0, 0) + question_a_test + srv);
    EXPECT_NE(text.find("   Data: Priority: 10\n"
                        "         Weight: 20\n"
                        "         Port: 5060\n"
                        "         Target: a.test\n"),
              std::string::npos)
        << text;
}

TEST(response_decoded, opt_record_owned_through_a_compression_pointer) {
    // The owner name is a pointer to the question's root byte rather than a
    // plain root byte; the fixed fields follow two bytes later than usual.
    const bytes opt = {0xC0, 19, 0, 41, 0x10, 0x00, 0x01, 0x02, 0x00, 0x00, 0, 4, 0, 12, 0, 0};
    // Offset 19 is the zero that ends "a.test" in the question. The class bytes 0x10, 0x00 give
    // the size 4096, and the next two bytes are the extended code 1 and the version 2. Different
    // values in each field reveal a reader that is off by one. Option 12 has no content and is
    // shown as "c".
    const std::string text = decoded(header(1, 0, 0, 1) + question_a_test + opt);
    EXPECT_NE(text.find("Additional RR:\n"
                        " RR(1)\n"
                        "   Name: <Root>\n"
                        "   Type: 0x0029(OPT/EDNS Record)\n"
                        "   Data: UDP Playload Size: 4096\n"
                        "         Extended RCode: 1\n"
                        "         EDNS Version: 2\n"
                        "         Server cannot handle DNSSEC security RRs.\n"
                        "         EDNS Option:\n"
                        "                         Code: c\n"
                        "                         Length: 0\n"),
              std::string::npos)
        << text;
}

} // namespace
