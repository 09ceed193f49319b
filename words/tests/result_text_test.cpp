#include "core/utf8.h"
#include "testing/cjk_text.h"
#include "words/result_text.h"
#include "words/tests/words_paths.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

// The window and the CLI tell outcomes apart by their messages, and a script
// reading the CLI's failure lines does too: every code of the closed set, and
// only those, has a text of its own that leads back to it.
TEST(result_code, every_code_has_a_message_of_its_own) {
    const std::string unknown = words::seed_result_text(static_cast<result_code>(-1));
    EXPECT_FALSE(unknown.empty());
    std::map<std::string, int> code_of;
    for (int code = 0; code < result_code_count; ++code) {
        SCOPED_TRACE(code);
        const char* message = words::seed_result_text(static_cast<result_code>(code));
        ASSERT_NE(message, nullptr);
        const std::string text = message;
        EXPECT_FALSE(text.empty());
        // Inside the range, a code the enum lacks would get the unknown text.
        EXPECT_NE(text, unknown);
        // One line of well-formed UTF-8: it goes inside a log line.
        for (std::size_t at = 0; at < text.size();) {
            const auto byte = static_cast<unsigned char>(text[at]);
            char32_t code_point = 0;
            const std::size_t length =
                byte < 0x80 ? (byte >= 0x20 && byte < 0x7F ? 1 : 0)
                            : utf8_sequence_length(std::string_view(text).substr(at), code_point);
            ASSERT_NE(length, 0u) << "not one line of UTF-8 at byte " << at;
            at += length;
        }
        const auto [first, added] = code_of.emplace(text, code);
        EXPECT_TRUE(added) << "the message of code " << first->second;
    }
    ASSERT_EQ(code_of.size(), static_cast<std::size_t>(result_code_count));
    for (const auto& [text, code] : code_of) {
        EXPECT_STREQ(words::seed_result_text(static_cast<result_code>(code)), text.c_str());
    }
    // Just past the set (a code added without counting it shows here) and far
    // outside it: the fixed text, never a read past the table.
    for (const int outside :
         {result_code_count, result_code_count + 1, -1, std::numeric_limits<std::int32_t>::min(),
          std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(words::seed_result_text(static_cast<result_code>(outside)), unknown);
    }
}

// Every code of the closed set in both languages: the seed's Chinese as it
// always was, and an English text of its own from the catalogue. A code whose
// English is missing falls back to the Chinese key and fails here, and so
// does a translation that left Chinese in.
TEST(result_text, every_code_reads_in_both_languages) {
    const words::catalogue seed;
    std::string problem;
    const auto english = words::load_catalogue(build_catalogue("en"), problem);
    ASSERT_EQ(problem, "");
    std::set<std::string> english_texts;
    for (int value = 0; value < result_code_count; ++value) {
        const auto code = static_cast<result_code>(value);
        SCOPED_TRACE(testing::Message()
                     << "code " << value << " " << words::seed_result_text(code));
        EXPECT_STREQ(words::result_text(seed, code), words::seed_result_text(code));
        EXPECT_TRUE(has_cjk(words::result_text(seed, code)));
        EXPECT_TRUE(english.translates(words::seed_result_text(code)));
        const std::string text = words::result_text(english, code);
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(has_cjk(text)) << text;
        EXPECT_TRUE(english_texts.insert(text).second) << "shared English text: " << text;
    }
    const auto outside = static_cast<result_code>(result_code_count);
    EXPECT_STREQ(words::result_text(english, outside), "Unknown error");
}

// The texts that named the seed's Windows parts name this machine's.
TEST(result_text, names_this_machines_parts) {
    std::string problem;
    const auto english = words::load_catalogue(build_catalogue("en"), problem);
    ASSERT_EQ(problem, "");
    for (const char* windows_part : {"WMI", "COM", "IP Helper"}) {
        SCOPED_TRACE(windows_part);
        for (int value = 0; value < result_code_count; ++value) {
            const auto code = static_cast<result_code>(value);
            EXPECT_EQ(std::string(words::seed_result_text(code)).find(windows_part),
                      std::string::npos);
            EXPECT_EQ(std::string(words::result_text(english, code)).find(windows_part),
                      std::string::npos);
        }
    }
    EXPECT_STREQ(words::seed_result_text(result_code::wmi_init_failed), "无法连接NetworkManager");
    EXPECT_STREQ(words::result_text(english, result_code::wmi_init_failed),
                 "NetworkManager cannot be reached over D-Bus");
}

} // namespace
