/*
 * Turns the raw bytes of a DNS response into text on a `FILE*`, either field by field or as a hex
 * dump with a character column. The field report reads the 12-byte header, then walks the
 * questions and the three record sections with one running offset, which advances by lengths found
 * in the message itself, so the sections must be read in their wire order. For each record, the
 * type number selects a printer, which gets the record's bounds and, where names may be
 * compressed, the whole message as well. Nothing is kept between calls. A field that cannot be
 * read shows as `<malformed>`, and the layout around it continues as far as the next offset is
 * still known.
 */
#include "tessaro/response_printer.h"

#include "core/utf8.h"
#include "probe/byte_reader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <ctime>
#include <string>

namespace {

constexpr const char* malformed = "<malformed>";
// OPT reuses the class and TTL fields for its own values, so both `print_records` and
// `print_record_data` branch on this number before treating those fields as a class and a TTL.
constexpr std::uint16_t opt_type = 41;

// Longest text a name may produce; a longer one comes from crafted labels.
constexpr std::size_t max_name_text = 255;

// One row of a lookup table. `name` is a borrowed pointer; the tables below use string literals,
// which live as long as the program, so `find_name` can hand it out freely.
struct numbered_name {
    std::uint16_t number;
    const char* name;
};

// Record types whose Type line shows "(NAME Record)".
constexpr numbered_name record_type_names[] = {
    {1, "A"},      {2, "NS"},       {3, "MD"},          {4, "MF"},        {5, "CNAME"},
    {6, "SOA"},    {7, "MB"},       {8, "MG"},          {9, "MR"},        {10, "NULL"},
    {11, "WKS"},   {12, "PTR"},     {13, "HINFO"},      {14, "MINFO"},    {15, "MX"},
    {16, "TXT"},   {17, "RP"},      {18, "AFSDB"},      {19, "X25"},      {20, "ISDN"},
    {21, "RT"},    {22, "NSAP"},    {23, "NSAP PTR"},   {24, "SIG"},      {25, "KEY"},
    {26, "PX"},    {27, "GPOS"},    {28, "AAAA"},       {29, "LOC"},      {30, "NXT"},
    {31, "EID"},   {32, "NIMLOC"},  {33, "SRV"},        {34, "ATMA"},     {35, "NAPTR"},
    {36, "KX"},    {37, "CERT"},    {39, "DNAME"},      {40, "SINK"},     {41, "OPT/EDNS"},
    {42, "APL"},   {43, "DS"},      {44, "SSHFP"},      {45, "IPSECKEY"}, {46, "RRSIG"},
    {47, "NSEC"},  {48, "DNSKEY"},  {49, "DHCID"},      {50, "NSEC3"},    {51, "NSEC3PARAM"},
    {52, "TLSA"},  {55, "HIP"},     {56, "NINFO"},      {57, "RKEY"},     {58, "TALINK"},
    {59, "CDS"},   {60, "CDNSKEY"}, {61, "OPENPGPKEY"}, {99, "SPF"},      {101, "UID"},
    {102, "GID"},  {103, "UNSPEC"}, {104, "NID"},       {105, "L32"},     {106, "L64"},
    {107, "LP"},   {108, "EUI48"},  {109, "EUI64"},     {249, "TKEY"},    {250, "TSIG"},
    {251, "IXFR"}, {252, "AXFR"},   {253, "MAILB"},     {254, "MAILA"},   {255, "ANY"},
    {256, "URI"},  {257, "CAA"},    {32768, "TA"},      {32769, "DLV"},   {65535, "Reserved"},
};

// Keyed by the four opcode bits of the flags word. A value with no row, such as 3, is printed by
// `print_flags_text` as a hex digit.
constexpr numbered_name opcode_names[] = {
    {0, "Query"}, {1, "Inverse Query"}, {2, "Status"}, {4, "Notify"}, {5, "Update"},
};

// Keyed by the low four bits of the flags word only. The extended code carried by an OPT record is
// printed by `print_opt` as a number and is not combined with this one.
constexpr numbered_name rcode_names[] = {
    {0, "No Error"},
    {1, "Format Error"},
    {2, "Server Failure"},
    {3, "Non-Existent Domain"},
    {4, "Not Implemented"},
    {5, "Query Refused"},
    {6, "Name Exists when it should not"},
    {7, "RR Set Exists when it should not"},
    {8, "RR Set that should exist does not"},
    {9, "Server Not Authoritative for zone/Not Authorized"},
    {10, "Name not contained in zone"},
};

// Keyed by the class with its top bit removed; `print_class_text` strips that bit before looking
// here.
constexpr numbered_name class_names[] = {
    {1, "IN"}, {2, "CSNET"}, {3, "CHAOS"}, {4, "HESIOD"}, {254, "NONE"}, {255, "ALL"},
};

// Algorithm numbers of RRSIG records. The numbering has gaps, and a number without a row, such as
// 15, is printed in decimal by `print_rrsig`.
constexpr numbered_name algorithm_names[] = {
    {1, "RSA/MD5"},
    {2, "DH"},
    {3, "DSA"},
    {4, "ECC"},
    {5, "RSA/SHA-1"},
    {6, "DSA/NSEC3/SHA-1"},
    {7, "RSA/SHA-1/NSEC3/SHA-1"},
    {8, "RSA/SHA-256"},
    {10, "RSA/SHA-512"},
    {12, "ECC/GOST"},
    {13, "ECDSA P256/SHA-256"},
    {14, "ECDSA P386/SHA-386"},
    {157, "HMAC/MD5"},
    {252, "Indirect"},
    {253, "Private DNS"},
    {254, "Private OID"},
};

// Linear search, so the tables need neither order nor contiguous numbers. Returns null when the
// number has no row, which leaves the fallback text to each caller; the result must be tested
// before it is printed.
const char* find_name(std::span<const numbered_name> table, std::uint16_t number) {
    for (const auto& entry : table) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return nullptr;
}

// Code points a terminal acts on rather than shows: the C1 controls (CSI,
// OSC and the like) and the bidirectional embeddings, overrides and isolates,
// which can make the text on screen read differently from the bytes.
bool is_terminal_control(char32_t code_point) {
    // Controls below 0x20 and 0x7F are not tested here, because `print_bytes_as_chars` escapes
    // those in its single-byte branch and calls this only for longer sequences.
    return (code_point >= 0x80 && code_point <= 0x9F) ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
}

// Names and texts come from the resolver: a control written raw could drive
// the user's terminal (escape sequences, C1 controls, text reordering), so
// each of its bytes appears as \DDD, the way zone files write them. A byte
// that starts no well-formed UTF-8 sequence is escaped too, since a terminal
// may read it as a C1 control or join it with what follows. Other UTF-8
// passes unchanged.
void print_bytes_as_chars(std::span<const std::uint8_t> bytes, std::FILE* out) {
    // The three digits are decimal and zero-padded. The fixed width keeps a digit that follows in
    // the text apart from the escape: byte 7 followed by the character 1 gives \0071.
    const auto escape = [out](std::span<const std::uint8_t> piece) {
        for (const std::uint8_t byte : piece) {
            std::fprintf(out, "\\%03u", byte);
        }
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                escape(bytes.subspan(i, 1));
            } else {
                std::fputc(byte, out);
            }
            ++i;
            continue;
        }
        char32_t code_point = 0;
        // The view ends where the bytes end, so a sequence cut off by the end of a label or string
        // cannot draw on bytes beyond it. `code_point` is used only when the length is not 0.
        const std::size_t length = utf8_sequence_length(
            {reinterpret_cast<const char*>(bytes.data() + i), bytes.size() - i}, code_point);
        if (length == 0) {
            // Only one byte is given up before decoding resumes, so a good character after a
            // broken one still shows. The bytes C3 41 come out as \195A.
            escape(bytes.subspan(i, 1));
            ++i;
            continue;
        }
        const auto piece = bytes.subspan(i, length);
        // The whole sequence is escaped, byte by byte. U+009B, encoded as C2 9B, becomes \194\155,
        // and U+202E becomes \226\128\174.
        if (is_terminal_control(code_point)) {
            escape(piece);
        } else {
            std::fwrite(piece.data(), 1, piece.size(), out);
        }
        i += length;
    }
}

// Converts seconds since 1970 in the process's local time zone, so the same signature shows
// different times on machines set to different zones. `tm_year` counts from 1900 and `tm_mon` from
// 0, hence the two additions.
void print_local_time(std::uint32_t seconds, std::FILE* out) {
    const std::time_t when = seconds;
    std::tm parts{};
    if (localtime_r(&when, &parts) == nullptr) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                 parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// A name inside record data: it must start and end within the data.
// Returns the offset right after it, or 0 when it was malformed.
std::size_t print_name_in_data(std::span<const std::uint8_t> message, std::size_t offset,
                               std::size_t data_end, std::FILE* out) {
    // A name that would begin at or after the end of the data is rejected before anything is read.
    // This also keeps `data_end - offset` below from wrapping around.
    if (offset >= data_end) {
        std::fputs(malformed, out);
        return 0;
    }
    const std::size_t length = print_domain_name(message, offset, out);
    if (length == 0) {
        return 0;
    }
    // `length` counts the bytes the name occupies here, not those it points to, so a two-byte
    // pointer to an earlier name is accepted with two bytes left. The text is already printed by
    // now, so the marker follows it.
    if (length > data_end - offset) {
        std::fputs(malformed, out);
        return 0;
    }
    // Since `length` is at least 1 here, the sum is never 0, and 0 stays free to mean failure.
    return offset + length;
}

// Two names followed by five 32-bit numbers. Each field starts where the one before it ended, so a
// bad name ends the printing: nothing after it can be located. The nine spaces that open the
// continuation lines equal the width of "   Data: ", which puts them under the first value.
void print_soa(std::span<const std::uint8_t> message, std::size_t start, std::size_t end,
               std::FILE* out) {
    std::fputs("Primary Name Server: ", out);
    std::size_t p = print_name_in_data(message, start, end, out);
    if (p == 0) {
        return;
    }
    std::fputs("\n         Responsible authority's mailbox: ", out);
    p = print_name_in_data(message, p, end, out);
    if (p == 0) {
        return;
    }
    // The reader sees the message only up to the record's end, so numbers missing from a short
    // record are not filled from the next record. Offsets remain those of the whole message.
    const byte_reader fields(message.first(end));
    const auto serial = fields.u32(p);
    const auto refresh = fields.u32(p + 4);
    const auto retry = fields.u32(p + 8);
    const auto expire = fields.u32(p + 12);
    const auto minimum = fields.u32(p + 16);
    // All five are checked before the first is printed, so a truncated record shows one marker
    // after the mailbox instead of a partial list of numbers.
    if (!serial || !refresh || !retry || !expire || !minimum) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "\n         Serial Number: %u", *serial);
    std::fprintf(out, "\n         Refresh Interval: %u", *refresh);
    print_duration(*refresh, out);
    std::fprintf(out, "\n         Retry Interval: %u", *retry);
    print_duration(*retry, out);
    std::fprintf(out, "\n         Expire Limit: %u", *expire);
    print_duration(*expire, out);
    std::fprintf(out, "\n         Minimum TTL: %u", *minimum);
    print_duration(*minimum, out);
}

// The preference takes the first two bytes and the host name starts right after them. Data of
// exactly two bytes passes the first check and then gets the marker from `print_name_in_data`,
// because the name would start at `end`.
void print_mx(std::span<const std::uint8_t> message, std::size_t start, std::size_t end,
              std::FILE* out) {
    const auto preference = byte_reader(message.first(end)).u16(start);
    if (!preference) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "Preference: %u\n         Mail Exchange: ", *preference);
    print_name_in_data(message, start + 2, end, out);
}

// Three 16-bit numbers take six bytes, then the target name follows. As in `print_mx`, the numbers
// are read from a view that stops at the record's end, while the name gets the whole message so
// that its pointers can be followed.
void print_srv(std::span<const std::uint8_t> message, std::size_t start, std::size_t end,
               std::FILE* out) {
    const byte_reader fields(message.first(end));
    const auto priority = fields.u16(start);
    const auto weight = fields.u16(start + 2);
    const auto port = fields.u16(start + 4);
    if (!priority || !weight || !port) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "Priority: %u\n         Weight: %u\n         Port: %u\n         Target: ",
                 *priority, *weight, *port);
    print_name_in_data(message, start + 6, end, out);
}

// TXT data is a row of length-prefixed strings; each gets its own pair of
// lines. A length that runs past the data shows what is there, then the marker.
void print_txt(std::span<const std::uint8_t> data, std::FILE* out) {
    std::size_t p = 0;
    while (p < data.size()) {
        if (p != 0) {
            std::fputs("\n         ", out);
        }
        const std::size_t length = data[p];
        std::fprintf(out, "Length: %zu\n         TXT: \"", length);
        // The loop condition keeps `p` below the size, so the subtraction cannot wrap. With the
        // data 03 61 62, `length` is 3 but 3 - 0 - 1 = 2 bytes remain: "ab" is printed, then the
        // marker, and the quote stays open.
        const std::size_t available = std::min(length, data.size() - p - 1);
        print_bytes_as_chars(data.subspan(p + 1, available), out);
        if (available < length) {
            std::fputs(malformed, out);
            return;
        }
        std::fputs("\"", out);
        // The length byte itself is counted too, so an empty string still advances by one and the
        // loop ends.
        p += 1 + length;
    }
}

// `record` is the offset of the byte before TYPE. With TYPE at 41, `record` is 40: the payload
// size is read at 43 (the class field), the extended code at 45, the version at 46 and the flags
// at 47 (together the TTL field). The data length sits at 49 and the options begin at 51, which is
// `record + 11`.
void print_opt(const byte_reader& message, std::size_t record, std::uint16_t data_length,
               std::FILE* out) {
    // The type text has already ended its line, so this label needs no newline in front, unlike
    // the labels that follow a Length field.
    std::fputs("   Data: ", out);
    const auto payload = message.u16(record + 3);
    const auto extended_rcode = message.u8(record + 5);
    const auto version = message.u8(record + 6);
    const auto flags = message.u16(record + 7);
    if (!payload || !extended_rcode || !version || !flags) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "UDP Playload Size: %u", *payload);
    std::fprintf(out, "\n         Extended RCode: %x", *extended_rcode);
    std::fprintf(out, "\n         EDNS Version: %u", *version);
    std::fputs((*flags & 0x8000) != 0 ? "\n         Server can handle DNSSEC security RRs."
                                      : "\n         Server cannot handle DNSSEC security RRs.",
               out);
    // An option opens with a two-byte code and a two-byte length, so fewer than four bytes cannot
    // hold one. Only the first option is shown, by code and length; its content is not printed.
    if (data_length <= 3) {
        return;
    }
    std::fputs("\n         EDNS Option:\n                         Code: ", out);
    const auto code = message.u16(record + 11);
    const auto length = message.u16(record + 13);
    if (!code || !length) {
        std::fputs(malformed, out);
        return;
    }
    switch (*code) {
    case 1:
    case 2:
        std::fputs("LLQ", out);
        break;
    case 3:
        break;
    case 4:
        std::fputs("OWNER", out);
        break;
    case 5:
        std::fputs("DAU", out);
        break;
    case 6:
        std::fputs("DHU", out);
        break;
    case 7:
        std::fputs("N3U", out);
        break;
    case 8:
        std::fputs("CLIENT_SUBNET", out);
        break;
    case 9:
        std::fputs("EDNS_EXPIRE", out);
        break;
    case 20730:
        std::fputs("CLIENT_SUBNET_EXP", out);
        break;
    default:
        std::fprintf(out, "%x", *code);
        break;
    }
    std::fprintf(out, "\n                         Length: %x", *length);
}

// The fixed fields take 2 + 1 + 1 + 4 + 4 + 4 + 2 = 18 bytes, so the signer's name starts at
// `start + 18`. The signature has no length of its own: it is whatever remains between the end of
// that name and the end of the record.
void print_rrsig(std::span<const std::uint8_t> message, std::size_t start, std::size_t end,
                 std::FILE* out) {
    const byte_reader fields(message.first(end));
    const auto covered = fields.u16(start);
    const auto algorithm = fields.u8(start + 2);
    const auto labels = fields.u8(start + 3);
    const auto original_ttl = fields.u32(start + 4);
    const auto expiration = fields.u32(start + 8);
    const auto inception = fields.u32(start + 12);
    const auto key_tag = fields.u16(start + 16);
    if (!covered || !algorithm || !labels || !original_ttl || !expiration || !inception ||
        !key_tag) {
        std::fputs(malformed, out);
        return;
    }
    std::fprintf(out, "Type Covered: 0x%04x", *covered);
    // `print_type_text` ends the line itself, which is why the next label starts with its
    // indentation and no newline.
    print_type_text(*covered, out);
    std::fputs("         Algorithm: ", out);
    if (const char* name = find_name(algorithm_names, *algorithm)) {
        std::fputs(name, out);
    } else {
        std::fprintf(out, "%u", *algorithm);
    }
    std::fprintf(out, "\n         Labels: %u", *labels);
    std::fprintf(out, "\n         Original TTL: %u", *original_ttl);
    print_duration(*original_ttl, out);
    std::fputs("\n         Signature Expiration: ", out);
    print_local_time(*expiration, out);
    std::fputs("\n         Signature Inception: ", out);
    print_local_time(*inception, out);
    std::fprintf(out, "\n         Key Tag: %u", *key_tag);
    std::fputs("\n         Signer's name: ", out);
    const std::size_t signature = print_name_in_data(message, start + 18, end, out);
    if (signature == 0) {
        return;
    }
    std::fputs("\n         Signature: ", out);
    // `end` was checked against the message by `print_record_data`, so indexing is in range. When
    // the name ends exactly at `end`, the loop does not run and the signature is left empty.
    for (std::size_t i = signature; i < end; ++i) {
        std::fprintf(out, "%02x", message[i]);
    }
}

// The type bitmap runs from the end of the name to the end of the record. It is shown as raw hex
// bytes and is not translated into record type names.
void print_nsec(std::span<const std::uint8_t> message, std::size_t start, std::size_t end,
                std::FILE* out) {
    std::fputs("Next Domain Name: ", out);
    const std::size_t bitmap = print_name_in_data(message, start, end, out);
    if (bitmap == 0) {
        return;
    }
    std::fputs("\n         List of Type Bit Map: ", out);
    for (std::size_t i = bitmap; i < end; ++i) {
        std::fprintf(out, "%02x", message[i]);
    }
}

// Byte 0 holds the flags, byte 1 the tag length, then come the tag and the value, which takes the
// rest. For a five-letter tag the tag covers bytes 2 to 6 and the value starts at 7; it may be
// empty. No names are involved, so the record's own bytes are enough.
void print_caa(std::span<const std::uint8_t> data, std::FILE* out) {
    std::fputs("   Data: ", out);
    if (data.size() < 2) {
        std::fputs(malformed, out);
        return;
    }
    const std::size_t tag_length = data[1];
    std::fprintf(out, "Flags: %x\n         Length: %u\n         Tag: \"", data[0], data[1]);
    // The size is at least 2 here, so the subtraction cannot wrap. Without this test the two
    // `subspan` calls below could reach past the data.
    if (tag_length > data.size() - 2) {
        std::fputs(malformed, out);
        return;
    }
    print_bytes_as_chars(data.subspan(2, tag_length), out);
    std::fputs("\"\n         Value: \"", out);
    print_bytes_as_chars(data.subspan(2 + tag_length), out);
    std::fputs("\"", out);
}

// Reads 16 bytes from `data` without checking its size; the caller must have done so, as
// `print_record_data` does. `inet_ntop` applies the usual shortening of zero groups and writes
// lower-case hex digits, which are then raised to upper case.
void print_aaaa(std::span<const std::uint8_t> data, std::FILE* out) {
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, data.data(), text, sizeof text) == nullptr) {
        std::fputs(malformed, out);
        return;
    }
    for (char* c = text; *c != '\0'; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    std::fputs(text, out);
}

// The record sections share one layout; only the additional section treats an
// OPT record differently. Returns false when the section had to stop because a
// record could not be located, after printing the marker.
bool print_records(std::span<const std::uint8_t> message, std::size_t& p, std::uint16_t count,
                   bool additional, std::FILE* out) {
    const byte_reader reader(message);
    // The counter is wider than `count`. With a 16-bit counter and a count of 65535, `k <= count`
    // would hold forever.
    for (std::uint32_t k = 1; k <= count; ++k) {
        std::fprintf(out, " RR(%u)\n   Name: ", k);
        const std::size_t name_length = print_domain_name(message, p, out);
        if (name_length == 0) {
            std::fputs("\n", out);
            return false;
        }
        // From here `p` is the offset of TYPE: class is at +2, TTL at +4, data length at +8 and
        // the data at +10. With a two-byte name at 45, `p` becomes 47 and the data starts at 57.
        p += name_length;
        std::fputs("\n", out);
        const auto type = reader.u16(p);
        const auto record_class = reader.u16(p + 2);
        const auto ttl = reader.u32(p + 4);
        const auto data_length = reader.u16(p + 8);
        if (!type || !record_class || !ttl || !data_length) {
            std::fprintf(out, "%s\n", malformed);
            return false;
        }
        // Tested before printing but acted on later, so a record whose data is cut short still
        // shows its type, and outside the OPT branch its class, TTL and claimed length, ahead of
        // the marker.
        const bool data_fits = reader.fits(p + 10, *data_length);
        std::fprintf(out, "   Type: 0x%04x", *type);
        print_type_text(*type, out);
        if (additional && *type == opt_type) {
            if (!data_fits) {
                std::fprintf(out, "%s\n", malformed);
                return false;
            }
            // The OPT fields are read relative to the byte before TYPE: the
            // root name byte usually, the second pointer byte when the owner
            // was written as a pointer to a root elsewhere.
            print_record_data(message, p - 1, *data_length, *type, *record_class, out);
        } else {
            std::fprintf(out, "   Classes: 0x%04x", *record_class);
            print_class_text(*record_class, out);
            std::fprintf(out, "   TTL: %u", *ttl);
            print_duration(*ttl, out);
            std::fprintf(out, "\n   Length: %u", *data_length);
            if (!data_fits) {
                std::fprintf(out, " %s\n", malformed);
                return false;
            }
            print_record_data(message, p + 10, *data_length, *type, *record_class, out);
        }
        // Moves by the length the record states, whatever its printer made of the data, so an
        // unknown type or malformed content does not disturb the next record. With `p` at 47 and
        // four data bytes, the next record starts at 61.
        p += std::size_t{*data_length} + 10;
    }
    return true;
}

void print_separator(std::FILE* out) {
    std::fputs("-------------------------------- Response --------------------------------\n", out);
}

// The right-hand column of the hex dump. Bytes outside printable ASCII become dots, so each byte
// takes one column and no control reaches the terminal. `middle_space` adds a gap before the ninth
// character.
void print_hex_characters(std::span<const std::uint8_t> row, bool middle_space, std::FILE* out) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (middle_space && i == 8) {
            std::fputs(" ", out);
        }
        const std::uint8_t byte = row[i];
        std::fputc(byte >= 32 && byte <= 126 ? byte : '.', out);
    }
}

} // namespace

// Prints the name at `offset` and returns how many bytes it occupies there, or 0 after printing
// the marker. Callers use the result to step over the name, so bytes reached through a pointer are
// not counted. The text is collected first and printed only once the name has ended properly, so a
// broken name shows the marker alone.
std::size_t print_domain_name(std::span<const std::uint8_t> message, std::size_t offset,
                              std::FILE* out) {
    const byte_reader reader(message);
    const auto first = reader.u8(offset);
    if (!first) {
        std::fputs(malformed, out);
        return 0;
    }
    if (*first == 0) {
        std::fputs("<Root>", out);
        return 1;
    }
    std::string text;
    bool any_label = false;
    std::size_t position = offset;
    std::size_t piece_start = offset;
    // Stays 0 until the name's extent at `offset` is known: at the first pointer, or at the
    // closing zero byte if there was none. Later pointers must not change it.
    std::size_t occupied = 0;
    for (;;) {
        const auto length = reader.u8(position);
        if (!length) {
            break;
        }
        if (*length == 0) {
            if (occupied == 0) {
                // No pointer was followed, so the extent includes this zero byte. The bytes 03 77
                // 77 77 00 give 4 + 1 = 5.
                occupied = position - offset + 1;
            }
            if (!any_label) {
                // Only pointers, ending at a root name.
                std::fputs("<Root>", out);
                return occupied;
            }
            print_bytes_as_chars({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                 out);
            return occupied;
        }
        // The two top bits mark a pointer, and the other 14 bits give an offset from the start of
        // the message: C0 0C leads to 12, right after the header. If the name began at 40 with a
        // three-letter label, the pointer is at 44 and `occupied` becomes 44 - 40 + 2 = 6.
        if (*length >= 0xC0) {
            const auto low = reader.u8(position + 1);
            if (!low) {
                break;
            }
            const std::size_t target = (std::size_t{*length & 0x3Fu} << 8) | *low;
            // Strictly before the piece being read: each jump lands earlier
            // than the last, so a chain of pointers always ends.
            if (target >= piece_start) {
                break;
            }
            if (occupied == 0) {
                occupied = position - offset + 2;
            }
            piece_start = target;
            position = target;
            continue;
        }
        // Values from 0x40 to 0xBF are neither a label length, which is at most 63, nor a pointer,
        // so the name cannot be followed further.
        if (*length >= 0x40) {
            break;
        }
        const auto label = reader.bytes(position + 1, *length);
        // The added 1 stands for the joining dot. Four labels of 63 bytes just fit, at 191 + 63 +
        // 1 = 255, and another label is refused. The limit counts raw bytes; escaping happens
        // later and can lengthen the printed text.
        if (!label || text.size() + label->size() + 1 > max_name_text) {
            break;
        }
        if (any_label) {
            text += '.';
        }
        any_label = true;
        text.append(label->begin(), label->end());
        position += std::size_t{*length} + 1;
    }
    std::fputs(malformed, out);
    return 0;
}

// Prints the name in parentheses when there is one, and ends the line in every case, so callers
// must not add a newline. The table is consulted first, which is how 65535 gets its own text while
// 65280 to 65534 share the private-use one.
void print_type_text(std::uint16_t type, std::FILE* out) {
    if (const char* name = find_name(record_type_names, type)) {
        std::fprintf(out, "(%s Record)\n", name);
    } else if (type >= 65280 && type <= 65534) {
        std::fputs("(Reserved Private use Record)\n", out);
    } else {
        std::fputs("\n", out);
    }
}

// The top bit is not part of the class number: multicast DNS uses it for unicast queries and cache
// flushing. So 0x8001 is looked up as 1 and shown as IN with the extra note. Like
// `print_type_text`, it ends the line in every case.
void print_class_text(std::uint16_t record_class, std::FILE* out) {
    const bool cache_flush = (record_class & 0x8000) != 0;
    const char* name =
        record_class == 0
            ? nullptr
            : find_name(class_names, static_cast<std::uint16_t>(record_class & 0x7FFF));
    if (name == nullptr) {
        std::fputs("\n", out);
        return;
    }
    std::fprintf(out, "(Class %s%s))\n", name,
                 cache_flush ? "/Unicast Queries or Cache Flush" : "");
}

// The opcode is in bits 11 to 14 and the response code in bits 0 to 3. For 0x8183, the opcode is 0
// (Query) and the code is 3 (Non-Existent Domain). Values without a name are shown in hex, and the
// line is ended here.
void print_flags_text(std::uint16_t flags, std::FILE* out) {
    if (flags == 0) {
        std::fputs("\n", out);
        return;
    }
    const auto opcode = static_cast<std::uint16_t>((flags >> 11) & 0xF);
    const auto rcode = static_cast<std::uint16_t>(flags & 0xF);
    std::fputs("(OPCode: ", out);
    if (const char* name = find_name(opcode_names, opcode)) {
        std::fputs(name, out);
    } else {
        std::fprintf(out, "%x", opcode);
    }
    std::fputs("/RCode: ", out);
    if (const char* name = find_name(rcode_names, rcode)) {
        std::fputs(name, out);
    } else {
        std::fprintf(out, "%x", rcode);
    }
    std::fputs("))\n", out);
}

// Adds a readable form after a number of seconds the caller has already printed. Below 60 it would
// only repeat that number, so nothing is written. It never ends the line; callers go on from
// there.
void print_duration(std::uint32_t seconds, std::FILE* out) {
    if (seconds < 60) {
        return;
    }
    struct unit {
        std::uint32_t seconds;
        const char* name;
    };
    // Must stay in descending order, because each unit takes as many whole multiples as it can and
    // leaves the remainder to the next. A year counts as 365 days and a month as 30. For example,
    // 90061 leaves 3661 after one day, 61 after one hour and 1 after one minute: "(1 day 1 hour 1
    // minute 1 second)".
    static constexpr std::array<unit, 6> units{{{31536000, "year"},
                                                {2592000, "month"},
                                                {86400, "day"},
                                                {3600, "hour"},
                                                {60, "minute"},
                                                {1, "second"}}};
    std::fputs("(", out);
    bool printed = false;
    for (const auto& u : units) {
        const std::uint32_t count = seconds / u.seconds;
        seconds -= count * u.seconds;
        if (count == 0) {
            continue;
        }
        std::fprintf(out, "%s%u %s%s", printed ? " " : "", count, u.name, count > 1 ? "s" : "");
        printed = true;
    }
    std::fputs(")", out);
}

// `offset` means the start of the data for ordinary types, but the byte before TYPE for OPT, as
// `print_opt` expects. Types without a case, and address records of the wrong size, show no data.
void print_record_data(std::span<const std::uint8_t> message, std::size_t offset,
                       std::uint16_t data_length, std::uint16_t type, std::uint16_t record_class,
                       std::FILE* out) {
    // An OPT record is let through with no data because its payload size, version and flags are in
    // the fixed fields, not in the data.
    if ((data_length == 0 && type != opt_type) || record_class == 0) {
        return;
    }
    const byte_reader reader(message);
    if (type == opt_type) {
        print_opt(reader, offset, data_length, out);
        std::fputs("\n", out);
        return;
    }
    // This check is what allows the printers below to take `message.first(end)` and to index up to
    // `end`; it has to come before the switch.
    const auto data = reader.bytes(offset, data_length);
    if (!data) {
        std::fprintf(out, " %s\n", malformed);
        return;
    }
    const std::size_t end = offset + data_length;
    switch (type) {
    case 1:
        if (data_length != 4) {
            break;
        }
        std::fprintf(out, "\n   Data: %u.%u.%u.%u", (*data)[0], (*data)[1], (*data)[2], (*data)[3]);
        break;
    // NS, CNAME and PTR data all consist of a single name. It is read from the whole message
    // rather than from `data`, since its pointers are offsets from the message's start.
    case 2:
    case 5:
    case 12:
        std::fputs("\n   Data: ", out);
        print_name_in_data(message, offset, end, out);
        break;
    case 6:
        std::fputs("\n   Data: ", out);
        print_soa(message, offset, end, out);
        break;
    case 15:
        std::fputs("\n   Data: ", out);
        print_mx(message, offset, end, out);
        break;
    case 16:
        std::fputs("\n   Data: ", out);
        print_txt(*data, out);
        break;
    case 28:
        if (data_length != 16) {
            break;
        }
        std::fputs("\n   Data: ", out);
        print_aaaa(*data, out);
        break;
    case 33:
        std::fputs("\n   Data: ", out);
        print_srv(message, offset, end, out);
        break;
    case 43:
    case 48:
        std::fputs("\n   Data: ", out);
        break;
    case 46:
        std::fputs("\n   Data: ", out);
        print_rrsig(message, offset, end, out);
        break;
    case 47:
        std::fputs("\n   Data: ", out);
        print_nsec(message, offset, end, out);
        break;
    case 257:
        print_caa(*data, out);
        break;
    default:
        break;
    }
    std::fputs("\n", out);
}

void print_response(std::span<const std::uint8_t> message, std::FILE* out) {
    print_separator(out);
    const byte_reader reader(message);
    const auto id = reader.u16(0);
    const auto flags = reader.u16(2);
    const auto questions = reader.u16(4);
    const auto answers = reader.u16(6);
    const auto authorities = reader.u16(8);
    const auto additionals = reader.u16(10);
    // Six 16-bit fields make up the 12-byte header. A shorter message cannot supply them all, so
    // it shows only the marker between the two separator lines.
    if (!id || !flags || !questions || !answers || !authorities || !additionals) {
        std::fprintf(out, "%s\n", malformed);
        print_separator(out);
        return;
    }
    std::fprintf(out, "ID: 0x%04x\n", *id);
    std::fprintf(out, "Flags: 0x%04x", *flags);
    print_flags_text(*flags, out);
    std::fprintf(out, "Questions RR Count: %u\n", *questions);
    std::fprintf(out, "Answer RR Count: %u\n", *answers);
    std::fprintf(out, "Authority RR Count: %u\n", *authorities);
    std::fprintf(out, "Additional RR Count: %u\n", *additionals);

    // Once a section cannot be followed, the records after it cannot be
    // located either: later sections then stop at their first record.
    std::size_t p = 12;
    // Reading at the message's end fails at once, so the next section with a nonzero count prints
    // its heading, one record number and the marker, instead of decoding bytes from a wrong
    // position.
    const auto lose_place = [&] { p = message.size(); };

    if (*questions != 0) {
        std::fputs("Questions RR:\n   Name: ", out);
        for (std::uint32_t q = 0; q < *questions; ++q) {
            const std::size_t name_length = print_domain_name(message, p, out);
            std::fputs("\n", out);
            if (name_length == 0) {
                lose_place();
                break;
            }
            // p now rests on the name's last byte, so the type is at p + 1.
            p += name_length - 1;
            const auto type = reader.u16(p + 1);
            const auto question_class = reader.u16(p + 3);
            if (!type || !question_class) {
                std::fprintf(out, "%s\n", malformed);
                lose_place();
                break;
            }
            std::fprintf(out, "   Type: 0x%04x", *type);
            print_type_text(*type, out);
            std::fprintf(out, "   Classes: 0x%04x", *question_class);
            print_class_text(*question_class, out);
            // Steps past the last byte of the name and the four bytes of type and class. A
            // five-byte name at 12 leaves `p` at 16, with the type at 17 and the class at 19, and
            // the next entry starts at 21.
            p += 5;
        }
    }
    // The order is that of the message. `p` carries over from one section to the next, so
    // reordering these rows would read records under the wrong heading.
    const struct {
        std::uint16_t count;
        const char* heading;
        bool additional;
    } sections[] = {{*answers, "Answer RR:\n", false},
                    {*authorities, "Authority RR:\n", false},
                    {*additionals, "Additional RR:\n", true}};
    for (const auto& section : sections) {
        if (section.count == 0) {
            continue;
        }
        std::fputs(section.heading, out);
        if (!print_records(message, p, section.count, section.additional, out)) {
            lose_place();
        }
    }
    print_separator(out);
}

// Dumps 16 bytes a row: offset, hex bytes, characters. An empty message gives just a blank line
// between the two rulers.
void print_response_hex(std::span<const std::uint8_t> message, std::FILE* out) {
    static constexpr const char* line =
        "------------------------------ Response Hex ------------------------------\n";
    std::fputs(line, out);
    const std::size_t n = message.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned byte = message[i];
        if (i == 0) {
            std::fprintf(out, "0000  %02x ", byte);
        } else if (i % 16 == 15) {
            std::fprintf(out, "%02x   ", byte);
            print_hex_characters(message.subspan(i - 15, 16), true, out);
            // The next row's offset is printed as soon as a full row ends, but only if more bytes
            // follow. A message of exactly 32 bytes therefore ends after two rows, with no empty
            // third one.
            if (i + 1 < n) {
                std::fprintf(out, "\n%04zx  ", i + 1);
            }
        } else {
            if (i % 8 == 0) {
                std::fputs(" ", out);
            }
            std::fprintf(out, "%02x ", byte);
        }
    }
    // A full last row has already printed its characters inside the loop; only a partial one is
    // finished here. Each missing byte is replaced by three blanks, the width of two digits and a
    // space. With 20 bytes, `rest` is 4, so 12 cells are filled and the characters are those of
    // bytes 16 to 19.
    if (const std::size_t rest = n % 16; rest != 0) {
        for (std::size_t i = 0; i < 16 - rest; ++i) {
            std::fputs("   ", out);
        }
        std::fputs("   ", out);
        print_hex_characters(message.subspan(n - rest), false, out);
    }
    std::fputs("\n", out);
    std::fputs(line, out);
}
