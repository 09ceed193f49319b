#include "core/console_log.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string written_by(bool colour) {
    std::FILE* stream = std::tmpfile();
    {
        console_log log(stream, colour);
        log.log_info("正在测速 [%s]...", "127.0.0.2");
        log.log_warning("ping [%s] 超时", "127.0.0.3");
        log.log_error("自动优化DNS失败-->[%s]", "没有可切换的DNS");
    }
    std::rewind(stream);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stream) != nullptr) {
        text += buffer;
    }
    std::fclose(stream);
    return text;
}

TEST(console_log, plain_lines_when_not_a_terminal) {
    EXPECT_EQ(written_by(false), "正在测速 [127.0.0.2]...\n"
                                 "ping [127.0.0.3] 超时\n"
                                 "自动优化DNS失败-->[没有可切换的DNS]\n");
}

TEST(console_log, coloured_lines_carry_their_levels_colour) {
    EXPECT_EQ(written_by(true), "\x1b[38;2;26;134;210m正在测速 [127.0.0.2]...\x1b[0m\n"
                                "\x1b[38;2;255;183;0mping [127.0.0.3] 超时\x1b[0m\n"
                                "\x1b[38;2;255;0;0m自动优化DNS失败-->[没有可切换的DNS]\x1b[0m\n");
}

// A list string can hold anything; on a terminal or in a pipe the line must
// stay one line with nothing the terminal acts on besides our own colour.
TEST(console_log, strings_from_outside_are_escaped_in_either_mode) {
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "terminal" : "pipe");
        std::FILE* stream = std::tmpfile();
        {
            console_log log(stream, colour);
            log.log_info("正在测速 [%s]...",
                         "1.1.1.1\x1b]0;owned\a\nping [9.9.9.9]-->[1ms]\t\xe2\x80\xae");
        }
        std::rewind(stream);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, stream) != nullptr) {
            text += buffer;
        }
        std::fclose(stream);
        const std::string shown =
            "正在测速 [1.1.1.1\\x1b]0;owned\\x07\\nping [9.9.9.9]-->[1ms]\\t\\u202e]...";
        EXPECT_EQ(text, colour ? "\x1b[38;2;26;134;210m" + shown + "\x1b[0m\n" : shown + "\n");
    }
}

TEST(console_log, a_file_is_not_a_terminal) {
    std::FILE* stream = std::tmpfile();
    {
        console_log log(stream);
        log.log_error("%s", "x");
    }
    std::rewind(stream);
    char buffer[16] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, stream), nullptr);
    EXPECT_STREQ(buffer, "x\n");
    std::fclose(stream);
}

} // namespace
