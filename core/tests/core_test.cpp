#include "core/result_code.h"
#include "core/utf8.h"
#include "testing/recording_log.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>

// The window and the CLI tell outcomes apart by their messages, and a script
// reading the CLI's failure lines does too: every code of the closed set, and
// only those, has a text of its own that leads back to it.
TEST(result_code, every_code_has_a_message_of_its_own) {
    const std::string unknown = result_message(static_cast<result_code>(-1));
    EXPECT_FALSE(unknown.empty());
    std::map<std::string, int> code_of;
    for (int code = 0; code < result_code_count; ++code) {
        SCOPED_TRACE(code);
        const char* message = result_message(static_cast<result_code>(code));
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
        EXPECT_STREQ(result_message(static_cast<result_code>(code)), text.c_str());
    }
    // Just past the set (a code added without counting it shows here) and far
    // outside it: the fixed text, never a read past the table.
    for (const int outside :
         {result_code_count, result_code_count + 1, -1, std::numeric_limits<std::int32_t>::min(),
          std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(result_message(static_cast<result_code>(outside)), unknown);
    }
}

TEST(progress_log, formats_lines_with_the_colour_of_their_level) {
    recording_log log;
    log.log_info("ping [%s]-->[%s]", "127.0.0.2", "12ms");
    log.log_warning("请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取...",
                    2, 3);
    log.log_error("刷新网卡失败-->[%s]", result_message(result_code::wmi_init_failed));
    log.log_error("Could not connect. Error code = 0x%8x", 0x80041003u);
    log.log_info("%s", "");

    const std::vector<recording_log::line> expected = {
        {"ping [127.0.0.2]-->[12ms]", log_colour::info},
        {"请求DNS列表失败-->[网络异常]，重试[2/3次]后将自动切换成公共DNS再次拉取...",
         log_colour::warning},
        {"刷新网卡失败-->[无法连接NetworkManager]", log_colour::error},
        {"Could not connect. Error code = 0x80041003", log_colour::error},
        {"", log_colour::info},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(progress_log, long_lines_are_cut_at_a_character_boundary) {
    recording_log log;
    const std::string ascii(5000, 'a');
    log.log_info("%s", ascii.c_str());
    // 中 is three bytes: 1365 of them fill 4095 bytes exactly, 1366 do not fit.
    std::string chinese;
    for (int i = 0; i < 1400; ++i) {
        chinese += "中";
    }
    log.log_info("%s", chinese.c_str());
    log.log_info("x%s", chinese.c_str());

    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string(4095, 'a'));
    EXPECT_EQ(texts[1].size(), 4095u);
    EXPECT_EQ(texts[2].size(), 1u + 3 * 1364);
    EXPECT_EQ(texts[2].substr(texts[2].size() - 3), "中");
}

TEST(progress_log, a_leading_byte_order_mark_is_dropped) {
    recording_log log;
    log.log_info("\xEF\xBB\xBF%s", "text");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"text"});
}
