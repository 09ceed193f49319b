/*
 * libFuzzer entry that hands each input unchanged to the answer check.
 */
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_answer_check(data, size);
    return 0;
}
