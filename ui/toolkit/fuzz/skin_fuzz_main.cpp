/*
 * Passes each libFuzzer input on to skin_fuzz_one and ignores its result.
 */
#include "ui/toolkit/fuzz/skin_fuzz_one.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skin_fuzz_one(data, size);
    return 0;
}
