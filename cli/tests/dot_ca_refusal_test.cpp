// vantoro-cli with VANTORO_DOT_CA naming something that holds no authority:
// every command that may measure or write over TLS refuses the setting with
// its own line and status 17 before it sends anything, instead of letting
// every resolver with a TLS name fail its check as if it were down.
#include "testing/child_process.h"
#include "testing/scripted_http_server.h"
#include "testing/test_certificates.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct cli_run {
    int status = -1;
    std::string errors;
};

// The CLI with the list service at `list_host` and the DoT authorities in
// `dot_ca`. The system bus is a socket that does not exist, so that nothing
// this run does could reach the machine's NetworkManager.
cli_run run_cli(const std::string& list_host, const std::string& dot_ca,
                const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-u",
                                     "VANTORO_LIST_URL",
                                     "VANTORO_LIST_HOST=" + list_host,
                                     "VANTORO_DOT_CA=" + dot_ca,
                                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bus",
                                     built_program("cli/vantoro-cli")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_process cli(argv);
    const auto status = cli.wait(60s);
    cli_run run;
    run.errors = cli.error_output();
    if (status && WIFEXITED(*status)) {
        run.status = WEXITSTATUS(*status);
    }
    return run;
}

const std::vector<std::vector<std::string>> commands_over_tls = {
    {"auto"}, {"dns"}, {"switch", "7", "127.0.0.77", "--tls"}};

TEST(cli_dot_ca, an_unreadable_file_is_refused_with_17_before_anything_is_sent) {
    const test_certificates certificates;
    const auto folder = certificates.directory();
    // With --verbose, the C library's words where it gave any, on a line of
    // their own below the sentence.
    const struct {
        std::string file;
        const char* reason;
        const char* detail;
    } files[] = {
        {"/dev/null", "不是普通文件", nullptr},
        {(folder / "missing.pem").string(), "无法打开文件", "No such file or directory"},
        {folder.string(), "不是普通文件", nullptr},
        {certificates.good().key, "文件中没有PEM证书", nullptr},
    };
    for (const auto& file : files) {
        for (const auto& command : commands_over_tls) {
            SCOPED_TRACE(file.file + " " + command.front());
            scripted_http_server list({{scripted_http_server::response(
                200, "application/json", R"({"status":"success","data":[]})")}});
            auto verbose = command;
            verbose.push_back("--verbose");
            const auto run = run_cli(list.host(), file.file, verbose);
            EXPECT_EQ(run.status, 17) << run.errors;
            const std::string line =
                "DoT服务器CA文件无效-->[" + file.file + ": " + file.reason + "]\n";
            const std::string detail =
                file.detail != nullptr ? std::string("    详情: ") + file.detail + "\n" : "";
            EXPECT_NE(run.errors.find(line + detail), std::string::npos) << run.errors;
            EXPECT_EQ(run.errors.find("详情") == std::string::npos, file.detail == nullptr)
                << run.errors;
            EXPECT_EQ(list.connections_seen(), 0u) << "the list was asked for";
        }
    }
}

// The same commands with the test authority go on to ask for the list: the
// refusal above is the file's doing.
TEST(cli_dot_ca, a_readable_file_lets_the_commands_go_on) {
    const test_certificates certificates;
    for (const auto& command : commands_over_tls) {
        SCOPED_TRACE(command.front());
        scripted_http_server list({{scripted_http_server::response(
            200, "application/json",
            R"({"status":"success","data":[{"view_name":"lab","info":[)"
            R"({"vip":"127.0.0.77","uptime":"x","tls_name":"dot.lab.test"}]}]})")}});
        const auto run = run_cli(list.host(), certificates.authority(), command);
        EXPECT_EQ(run.errors.find("CA文件无效"), std::string::npos) << run.errors;
        if (command.front() == "dns") {
            EXPECT_GE(list.connections_seen(), 1u) << run.errors;
        } else if (command.front() == "auto") {
            // Bus-less, the job goes on to ask for NetworkManager and ends
            // there, before the list.
            EXPECT_EQ(run.status, 4) << run.errors;
        }
        // A switch over TLS first asks whether the system resolver could use
        // it, which this bus-less run cannot say.
    }
}

} // namespace
