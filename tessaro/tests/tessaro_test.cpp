#include "testing/dnsmasq_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The program started with its standard error on a pipe.
class tessaro_process {
public:
    explicit tessaro_process(std::vector<std::string> arguments) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) {
            throw std::runtime_error("pipe");
        }
        child = fork();
        if (child == 0) {
            dup2(pipe_fds[1], STDERR_FILENO);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            std::vector<char*> argv;
            for (auto& a : arguments) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(TESSARO_PATH, argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        output_fd = pipe_fds[0];
    }
    ~tessaro_process() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(output_fd);
    }

    // Reads standard error until `needle` shows up or `wait` passes.
    // Only text from `from` on is searched.
    bool wait_for(const std::string& needle, std::chrono::milliseconds wait, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (output.find(needle, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some(deadline)) {
                return false;
            }
        }
        return true;
    }

    int finish() {
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        while (read_some(std::chrono::steady_clock::now() + 1s)) {
        }
        return status;
    }

    void signal(int number) { kill(child, number); }
    const std::string& text() const { return output; }

private:
    bool read_some(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0))) != 1) {
            return false;
        }
        char buffer[4096];
        const auto n = read(output_fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t child = -1;
    int output_fd = -1;
    std::string output;
};

class tessaro : public ::testing::Test {
protected:
    std::vector<std::string> until_stopped() {
        return {"tessaro",
                "-t",
                "-ti",
                "50",
                "-p",
                std::to_string(server.port()),
                dnsmasq_server::www_name,
                server.address()};
    }
    dnsmasq_server server;
};

TEST_F(tessaro, control_break_prints_statistics_and_goes_on) {
    tessaro_process process(until_stopped());
    ASSERT_TRUE(process.wait_for(" bytes, waiting ", 5s)) << process.text();
    process.signal(SIGQUIT);
    ASSERT_TRUE(
        process.wait_for("Get Control-Break.\n\nPacket statistics for pinging 127.0.0.1:\n", 5s))
        << process.text();
    const auto seen = process.text().size();
    EXPECT_TRUE(process.wait_for(" bytes, waiting ", 5s, seen)) << process.text();

    process.signal(SIGINT);
    const int status = process.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_THAT(process.text(), HasSubstr("Get Control-C.\n\nPacket statistics for pinging"));
}

TEST_F(tessaro, closing_signals_print_statistics_and_end_the_process) {
    for (const int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        tessaro_process process(until_stopped());
        ASSERT_TRUE(process.wait_for(" bytes, waiting ", 5s)) << process.text();
        process.signal(number);
        const int status = process.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
        EXPECT_THAT(process.text(), HasSubstr("Get closing signal.\n\nPacket statistics"));
        EXPECT_THAT(process.text(), ::testing::ContainsRegex("   Send: [0-9]+\n   Receive: "));
    }
}

// The keys reach a run that waits a minute for an answer at once: Ctrl-Break
// prints the statistics in the middle of the wait, which goes on; Ctrl-C ends
// it with the statistics, well before the grace period after which the
// signal would end the process without them.
TEST_F(tessaro, the_keys_wake_a_long_wait_for_an_answer) {
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    tessaro_process process({"tessaro", "-n", "1", "-w", "60000", "-p",
                             std::to_string(ntohs(address.sin_port)), dnsmasq_server::www_name,
                             "127.0.0.1"});
    ASSERT_TRUE(process.wait_for("Tessaro 127.0.0.1:", 5s)) << process.text();
    // The query is on its way once it reaches the silent socket.
    pollfd query{silent, POLLIN, 0};
    ASSERT_EQ(poll(&query, 1, 5000), 1) << "no query came";

    process.signal(SIGQUIT);
    ASSERT_TRUE(process.wait_for("Get Control-Break.\n\nPacket statistics", 10s)) << process.text();
    process.signal(SIGINT);
    ASSERT_TRUE(process.wait_for("Get Control-C.\n\nPacket statistics", 10s)) << process.text();
    const int status = process.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    close(silent);
}

// The run, not the signal's thread, writes the last lines of the result file
// and closes it: however busy the run is writing when the signal comes, the
// file ends with the statistics, and the process still ends by the signal.
TEST_F(tessaro, a_closing_signal_leaves_the_statistics_last_in_the_result_file) {
    char folder[] = "/tmp/vantoro-tessaro-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string result_file = std::string(folder) + "/result.txt";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::remove(result_file.c_str());
        // No pause to speak of: the run writes to the file all the time.
        tessaro_process process({"tessaro", "-t", "-ti", "1", "-of", result_file, "-p",
                                 std::to_string(server.port()), dnsmasq_server::www_name,
                                 server.address()});
        ASSERT_TRUE(process.wait_for(" bytes, waiting ", 5s)) << process.text();
        process.signal(SIGTERM);
        // Read on while it finishes, so that a full pipe never holds it up.
        EXPECT_TRUE(process.wait_for("   Average time: ", 10s)) << process.text();
        const int status = process.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;

        std::ifstream in(result_file);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        // The average is the file's last line.
        const auto average = written.rfind("\n   Average time: ");
        ASSERT_NE(average, std::string::npos) << written;
        EXPECT_EQ(written.find('\n', average + 1), written.size() - 1) << written.substr(average);
        EXPECT_EQ(written.find("Packet statistics"), written.rfind("Packet statistics"));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(tessaro, exit_code_and_positional_arguments_from_the_end) {
    struct {
        std::vector<std::string> arguments;
        int exit_code;
        const char* output;
    } cases[] = {
        {{"tessaro", "-n", "1", "-p", std::to_string(server.port()), "www.vantoro.test",
          "127.0.0.1"},
         0,
         "   Send: 1\n   Receive: 1\n"},
        {{"tessaro", "-n", "0", "www.vantoro.test", "127.0.0.1"},
         1,
         "\nParameter [-n count] error.\n"},
        {{"tessaro", "-n", "1", "www.vantoro.test", "1"}, 1, "\nTarget length error.\n"},
        {{"tessaro", "-h"}, 1, "Usage: Tessaro [-options] domain target"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        tessaro_process process(c.arguments);
        const int status = process.finish();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << process.text();
        EXPECT_THAT(process.text(), HasSubstr(c.output));
    }
}

} // namespace
