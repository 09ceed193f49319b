#include "fuzz/fuzz_entries.h"

#include "probe/answer_check.h"
#include "tessaro/answer_validation.h"
#include "tessaro/probe_config.h"
#include "tessaro/response_printer.h"
#include "tessaro/socks_relay.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace {

// The printers' text is not looked at; only their reads and their return are.
std::FILE* discard() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

} // namespace

void fuzz_print_response(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes lets the address sanitizer catch a read
    // one byte past the message.
    const std::vector<std::uint8_t> message(data, data + size);
    print_response(message, discard());
}

void fuzz_print_response_hex(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> message(data, data + size);
    print_response_hex(message, discard());
}

void fuzz_socks_unwrap(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> datagram(data, data + size);
    const auto length = socks_unwrap(datagram, nullptr);
    if (!length) {
        return;
    }
    // The message that is left must be the datagram's tail, moved to the front.
    if (*length >= size || std::memcmp(datagram.data(), data + (size - *length), *length) != 0) {
        __builtin_trap();
    }
}

void fuzz_answer_check(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // ID 0x4242, RD, one question: www.vantoro.test A IN.
    static const std::vector<std::uint8_t> query = {
        0x42, 0x42, 0x01, 0x00, 0,   1,   0,   0, 0,   0,   0,   0,   3, 'w', 'w', 'w', 7,
        'v',  'a',  'n',  't',  'o', 'r', 'o', 4, 't', 'e', 's', 't', 0, 0,   1,   0,   1};
    probe_config config;
    config.edns = (data[0] & 1) != 0;
    config.dnssec = (data[0] & 2) != 0;
    const std::vector<std::uint8_t> answer(data + 1, data + size);
    const bool matches = answer_passes_check(config, answer, query);
    const bool answers = answer_answers_question(answer, query);
    // An answer that answers the question has the query's question and NOERROR.
    if (answers && (answer.size() < query.size() || (answer[3] & 0x0F) != 0)) {
        __builtin_trap();
    }
    // A reply has the query's ID, QR set and opcode QUERY, and no more
    // answering records than its header counts answers.
    if (const auto reply = read_reply(answer, query);
        reply && (answer[0] != 0x42 || answer[1] != 0x42 || (answer[2] & 0xF8) != 0x80 ||
                  reply->answering_records > reply->answer_count)) {
        __builtin_trap();
    }
    // Without EDNS, matching is the ID and a question count.
    if (matches && !config.edns && (answer.size() < 12 || answer[0] != 0x42 || answer[1] != 0x42)) {
        __builtin_trap();
    }
}
