#include "fuzz/fuzz_entries.h"

#include "probe/response_printer.h"
#include "probe/socks_relay.h"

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
