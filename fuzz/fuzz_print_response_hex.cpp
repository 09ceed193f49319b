/*
 * libFuzzer entry that hands each input unchanged to the hex printer.
 */
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_print_response_hex(data, size);
    return 0;
}
