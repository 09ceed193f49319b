/*
 * Checks the reader of compiled catalogues against files built in memory and against the one the
 * build produced. compiled() lays out a small valid file, which the tests read as it is or damage
 * one word at a time; file_bytes() loads the real one. Success is a map of translations, while a
 * refusal must come with a reason in `problem`.
 */
#include "words/compiled_catalogue.h"
#include "words/tests/words_paths.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using words::read_compiled_catalogue;
using entries = std::vector<std::pair<std::string, std::string>>;

// A catalogue's header is the translation of the empty msgid. The reader wants it present and
// naming UTF-8, so each catalogue meant to be read starts with this entry.
const std::string utf8_header = "Content-Type: text/plain; charset=UTF-8\n";

// A .mo file laid out as msgfmt lays it out (header, two tables, strings),
// in either byte order, without a hash table.
std::string compiled(const entries& texts, bool big_endian = false) {
    std::string out;
    // Appends one 32-bit word byte by byte, whatever the order of the machine running the test.
    // The magic 0x950412de becomes de 12 04 95 in little-endian and 95 04 12 de in big-endian.
    const auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_endian ? 8 * (3 - i) : 8 * i;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    const auto count = static_cast<std::uint32_t>(texts.size());
    // The header is seven words, 28 bytes, and each table has 8 bytes per string. With two entries
    // the originals start at 28, the translations at 44 and the strings at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t string_at = translations + 8 * count;
    put(0x950412de);
    put(0);
    put(count);
    put(originals);
    put(translations);
    // A hash table of size 0; the offset that follows is then only a placeholder, pointing at the
    // first string.
    put(0);
    put(string_at);
    std::string strings;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> original_table;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> translation_table;
    for (const auto& [msgid, msgstr] : texts) {
        original_table.emplace_back(static_cast<std::uint32_t>(msgid.size()), string_at);
        // The NUL is stored and moves the next offset on by one, but the length in the table
        // leaves it out. "成功" is recorded as 6 and takes 7 bytes.
        strings += msgid + '\0';
        string_at += static_cast<std::uint32_t>(msgid.size() + 1);
    }
    for (const auto& [msgid, msgstr] : texts) {
        translation_table.emplace_back(static_cast<std::uint32_t>(msgstr.size()), string_at);
        strings += msgstr + '\0';
        string_at += static_cast<std::uint32_t>(msgstr.size() + 1);
    }
    // Originals before translations, as the two offsets in the header promise. The strings can
    // only follow once both tables are out, since their offsets were counted from the end of the
    // tables.
    for (const auto* table : {&original_table, &translation_table}) {
        for (const auto& [length, offset] : *table) {
            put(length);
            put(offset);
        }
    }
    return out + strings;
}

// A file that cannot be opened gives an empty string, so callers must check for that before using
// the bytes.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(compiled_catalogue, reads_both_byte_orders) {
    // Comparing the whole map also proves that the header entry does not turn up among the
    // translations.
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        std::string problem;
        const auto texts = read_compiled_catalogue(
            compiled({{"", utf8_header}, {"成功", "Success"}, {"未翻译", ""}}, big_endian),
            problem);
        ASSERT_TRUE(texts) << problem;
        // An entry without a translation is no translation.
        EXPECT_EQ(*texts, (words::translations{{"成功", "Success"}}));
    }
}

// Plural forms sit in one string, separated by NULs, so the lengths are spelled out: a plain
// literal would end at the first NUL. "resolver\0resolvers" is 8 + 1 + 9 = 18 bytes, of which the
// first 8 are kept. The key keeps its NUL and what follows, and the lookup must include them.
TEST(compiled_catalogue, keeps_the_first_of_plural_forms) {
    std::string problem;
    const auto texts = read_compiled_catalogue(
        compiled({{"", utf8_header},
                  {std::string("个DNS\0DNS", 9), std::string("resolver\0resolvers", 18)}}),
        problem);
    ASSERT_TRUE(texts) << problem;
    EXPECT_EQ(texts->at(std::string("个DNS\0DNS", 9)), "resolver");
}

// What msgfmt built from po/en.po reads, and so does no cut of it: each one
// loses a string the tables point at.
TEST(compiled_catalogue, reads_the_build_catalogue_and_refuses_every_cut_of_it) {
    const std::string bytes = file_bytes(build_catalogue("en"));
    ASSERT_FALSE(bytes.empty()) << build_catalogue("en");
    std::string problem;
    const auto texts = read_compiled_catalogue(bytes, problem);
    ASSERT_TRUE(texts) << problem;
    EXPECT_EQ(texts->at("成功"), "Success");
    // Starts at the empty prefix and stops one byte short of the full file, so even losing only
    // the final NUL must be refused.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(read_compiled_catalogue(std::string_view(bytes).substr(0, size), problem));
    }
}

TEST(compiled_catalogue, refuses_broken_files_with_a_reason) {
    const std::string good = compiled({{"", utf8_header}, {"成功", "Success"}});
    // Overwrites one little-endian word of a valid copy. Offsets 0, 4, 8 and 12 are the magic, the
    // revision, the string count and the originals' offset. In the table at 28, the entry of "成功"
    // is the second: its length is at 28 + 8 and its offset 4 bytes later.
    const auto with_word = [&good](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    // The last byte is the NUL that ends "Success".
    std::string no_nul = good;
    no_nul.back() = 'x';
    // Each reason is a fragment the message must contain, which shows that the intended check
    // refused the file. The oversized case is all zeros and so has a wrong magic too: expecting
    // "larger than" requires the size to be checked first.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "shorter than"},
        {"wrong magic", with_word(0, 0x12345678), "magic"},
        {"revision 2", with_word(4, 0x00020000), "revision"},
        {"more strings than bytes", with_word(8, 0x10000000), "claims"},
        {"table past the end", with_word(12, 0xFFFFFFF0), "outside"},
        {"string offset past the end", with_word(28 + 8 + 4, 0xFFFFFFFF), "outside"},
        {"string length past the end", with_word(28 + 8, 0x7FFFFFFF), "outside"},
        {"string not ended by NUL", no_nul, "outside"},
        {"no header", compiled({{"成功", "Success"}}), "no header"},
        {"another charset", compiled({{"", "Content-Type: text/plain; charset=GB2312\n"}}),
         "UTF-8"},
        {"too big", std::string(words::max_catalogue_bytes + 1, '\0'), "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_FALSE(read_compiled_catalogue(c.bytes, problem));
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

} // namespace
