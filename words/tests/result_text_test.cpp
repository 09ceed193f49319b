#include "testing/cjk_text.h"
#include "words/result_text.h"
#include "words/tests/words_paths.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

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
        SCOPED_TRACE(testing::Message() << "code " << value << " " << result_message(code));
        EXPECT_STREQ(words::result_text(seed, code), result_message(code));
        EXPECT_TRUE(has_cjk(words::result_text(seed, code)));
        EXPECT_TRUE(english.translates(result_message(code)));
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
            EXPECT_EQ(std::string(result_message(code)).find(windows_part), std::string::npos);
            EXPECT_EQ(std::string(words::result_text(english, code)).find(windows_part),
                      std::string::npos);
        }
    }
    EXPECT_STREQ(result_message(result_code::wmi_init_failed), "无法连接NetworkManager");
    EXPECT_STREQ(words::result_text(english, result_code::wmi_init_failed),
                 "NetworkManager cannot be reached over D-Bus");
}

} // namespace
