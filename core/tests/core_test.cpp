/*
 * Checks what a log line has become by the time recording_log holds it: formatted, paired with the
 * colour of its level, cut to at most 4095 bytes and rid of a leading byte order mark. Each test
 * logs into a recorder of its own. It then compares what lines() or texts() returns, in the order
 * of the calls.
 */
#include "core/result_code.h"
#include "core/utf8.h"
#include "testing/recording_log.h"
#include "words/result_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>

TEST(progress_log, formats_lines_with_the_colour_of_their_level) {
    recording_log log;
    log.log_info("ping [%s]-->[%s]", "127.0.0.2", "12ms");
    log.log_warning("请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取...",
                    2, 3);
    log.log_error("刷新网卡失败-->[%s]", words::seed_result_text(result_code::wmi_init_failed));
    // The width in %8x pads with spaces, not zeros; this value has eight digits and so shows no
    // padding.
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
    // The leading x shifts the boundary: 1 + 3 * 1364 = 4093 bytes fit, and one more character
    // would need 4096, so the cut leaves two bytes unused.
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
