/*
 * Runs the stored corpus files through the fuzz entries as parameterised tests, one per target. A
 * target pairs an entry with a name, which serves both as its corpus folder and as the suffix of
 * its test name. The entries return nothing, so a broken invariant shows as a trap that ends the
 * process.
 */
#include "fuzz/fuzz_entries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct target {
    const char* name;
    void (*entry)(const std::uint8_t*, std::size_t);
};

// googletest finds this through the type's namespace and uses it to show the parameter by name.
void PrintTo(const target& t, std::ostream* os) {
    *os << t.name;
}

class corpus_replay : public testing::TestWithParam<target> {};

// Every file the fuzzer kept runs once more through the same entry, in the
// ordinary build and in the sanitised one.
TEST_P(corpus_replay, every_file_runs_through_its_entry) {
    const char* source = std::getenv("VANTORO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto folder = std::filesystem::path(source) / "fuzz" / "corpus" / GetParam().name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        GetParam().entry(bytes.data(), bytes.size());
        ++replayed;
    }
    // Without this, a folder with no files would pass having run nothing.
    EXPECT_GT(replayed, 0u) << "empty corpus in " << folder;
}

INSTANTIATE_TEST_SUITE_P(targets, corpus_replay,
                         testing::Values(target{"print_response", fuzz_print_response},
                                         target{"print_response_hex", fuzz_print_response_hex},
                                         target{"socks_unwrap", fuzz_socks_unwrap},
                                         target{"answer_check", fuzz_answer_check}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
