#include "core/console_log.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

// Reads what is waiting on the master side of a pseudo-terminal.
std::string drain(int master) {
    std::string text;
    char buffer[512];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            return text;
        }
        const auto got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// On a terminal the status line stays under the log lines: each line clears
// it, is written, and brings it back; an empty status takes it away. A pipe
// or a file never sees it.
TEST(console_log, a_status_line_stays_below_the_lines_on_a_terminal_only) {
    int master = -1;
    int follower = -1;
    ASSERT_EQ(::openpty(&master, &follower, nullptr, nullptr, nullptr), 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(follower, &settings), 0);
    ::cfmakeraw(&settings); // the bytes as written, no newline translation
    ASSERT_EQ(::tcsetattr(follower, TCSANOW, &settings), 0);
    std::FILE* terminal = ::fdopen(follower, "w");
    ASSERT_NE(terminal, nullptr);
    {
        console_log log(terminal, false);
        log.show_status("测速 [##..] 1/2");
        log.log_info("ping [%s]-->[%ums]", "127.0.0.2", 5u);
        log.show_status("");
        log.log_info("done");
    }
    // The cursor rests at the start of the status, and each erase clears to
    // the end of the screen, so a status a narrower terminal wrapped goes too.
    EXPECT_EQ(drain(master), "\r\x1b[J测速 [##..] 1/2\r"
                             "\r\x1b[Jping [127.0.0.2]-->[5ms]\n\r\x1b[J测速 [##..] 1/2\r"
                             "\r\x1b[J"
                             "done\n");
    std::fclose(terminal);
    ::close(master);

    std::FILE* file = std::tmpfile();
    {
        console_log log(file, true);
        log.show_status("测速 [##..] 1/2");
        log.log_info("done");
    }
    std::rewind(file);
    char buffer[256] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, file), nullptr);
    EXPECT_EQ(std::string(buffer), "\x1b[38;2;26;134;210mdone\x1b[0m\n");
    std::fclose(file);
}

// The status never reaches the terminal's last column, counted in display
// columns (a Chinese character takes two), at the width the terminal has at
// each draw.
TEST(console_log, the_status_is_cut_to_the_terminals_width) {
    int master = -1;
    int follower = -1;
    winsize size{};
    size.ws_col = 12;
    size.ws_row = 24;
    ASSERT_EQ(::openpty(&master, &follower, nullptr, nullptr, &size), 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(follower, &settings), 0);
    ::cfmakeraw(&settings);
    ASSERT_EQ(::tcsetattr(follower, TCSANOW, &settings), 0);
    std::FILE* terminal = ::fdopen(follower, "w");
    ASSERT_NE(terminal, nullptr);
    {
        console_log log(terminal, false);
        EXPECT_EQ(log.columns(), 12u);
        log.show_status("测速 [####....] 4/8");
        EXPECT_EQ(drain(master), "\r\x1b[J测速 [####.\r"); // 11 columns
        size.ws_col = 7;
        ASSERT_EQ(::ioctl(follower, TIOCSWINSZ, &size), 0);
        log.show_status("测速 [####....] 4/8");
        EXPECT_EQ(drain(master), "\r\x1b[J测速 [\r"); // 6 columns
        log.show_status("测速测速");
        EXPECT_EQ(drain(master), "\r\x1b[J测速测\r"); // never half a character
    }
    std::fclose(terminal);
    ::close(master);
}

} // namespace
