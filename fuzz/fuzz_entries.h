#pragma once

#include <cstddef>
#include <cstdint>

// One entry per fuzz target. The libFuzzer drivers and the corpus replay test
// call the same functions, so a corpus file replays exactly what the fuzzer
// ran. Each entry traps on a broken invariant instead of returning quietly.
void fuzz_print_response(const std::uint8_t* data, std::size_t size);
void fuzz_print_response_hex(const std::uint8_t* data, std::size_t size);
void fuzz_socks_unwrap(const std::uint8_t* data, std::size_t size);
// The first byte chooses the EDNS and DNSSEC checks; the rest is an answer
// to a fixed query for www.vantoro.test.
void fuzz_answer_check(const std::uint8_t* data, std::size_t size);
