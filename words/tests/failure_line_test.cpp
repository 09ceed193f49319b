/*
 * Checks the closing line of a failed step against texts the same catalogue gives for the step and
 * for the result code, first with the built-in Chinese, then with the English loaded from the
 * build folder. The loop derives what it expects from those texts; the literal lines at the end
 * pin exact wording.
 */
#include "words/failure_line.h"
#include "words/result_text.h"
#include "words/tests/words_paths.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using words::failed_step;

// Every step's closing line for every code, in both languages: the reason in
// brackets, never the step's own words again ("X-->[X]"), and a refused
// write, whose reason the adapter layer has already logged, without brackets.
TEST(failure_line, says_why_and_never_repeats_itself) {
    const words::catalogue seed;
    std::string problem;
    const auto english = words::load_catalogue(build_catalogue("en"), problem);
    ASSERT_EQ(problem, "");
    const struct {
        failed_step step;
        const char* seed_bare;
    } steps[] = {{failed_step::auto_optimise, "自动优化DNS失败"},
                 {failed_step::freshen_dns, "刷新DNS失败"},
                 {failed_step::freshen_adapter, "刷新网卡失败"},
                 {failed_step::switch_dns, "切换网卡DNS失败"},
                 {failed_step::restore_dns, "还原网卡DNS失败"}};
    for (const auto* texts : {&seed, &english}) {
        for (const auto& step : steps) {
            const std::string bare = texts->tr(step.seed_bare);
            // Code 0 is left out; the last one tried is result_code_count - 1.
            for (int value = 1; value < result_code_count; ++value) {
                const auto code = static_cast<result_code>(value);
                const std::string line = words::failure_line(*texts, step.step, code);
                SCOPED_TRACE(line);
                const auto arrow = line.find("-->[");
                // Has to come before the assertion on the arrow, since a bare line has none to
                // find.
                if (code == result_code::switch_adapter_dns_failed) {
                    EXPECT_EQ(line, bare);
                    continue;
                }
                ASSERT_NE(arrow, std::string::npos);
                const std::string head = line.substr(0, arrow);
                // Skips the four bytes of "-->[" and leaves out the last byte: in a 20-byte line
                // with the arrow at 10, it takes 5 bytes from 14, and byte 19 is left for the
                // check on ']'.
                const std::string reason = line.substr(arrow + 4, line.size() - arrow - 5);
                EXPECT_NE(reason, bare);
                EXPECT_EQ(reason, words::result_text(*texts, code));
                EXPECT_NE(reason, head);
                EXPECT_EQ(line.back(), ']');
            }
        }
    }
    EXPECT_EQ(words::failure_line(seed, failed_step::switch_dns, result_code::wmi_init_failed),
              "切换网卡DNS失败-->[无法连接NetworkManager]");
    EXPECT_EQ(words::failure_line(english, failed_step::restore_dns,
                                  result_code::switch_adapter_dns_failed),
              "Restoring the adapter's DNS failed");
}

} // namespace
