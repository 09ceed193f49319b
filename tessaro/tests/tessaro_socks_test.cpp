#include "testing/danted_server.h"
#include "testing/dnsmasq_server.h"
#include "testing/service_process.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct run_outcome {
    int exit_code;
    std::string console;
};

// tessaro run to its end, with its console text.
run_outcome run_tessaro(const temporary_folder& folder, std::vector<std::string> arguments) {
    const std::string log = folder.path() + "/console.txt";
    std::remove(log.c_str());
    arguments.insert(arguments.begin(), TESSARO_PATH);
    service_process process(arguments, log);
    run_outcome outcome{process.wait_exit(), {}};
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    outcome.console = text.str();
    return outcome;
}

// One resolver and two SOCKS servers in front of it, shared by every test.
class tessaro_through_socks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dns = new dnsmasq_server();
        open_socks = new danted_server(false);
        password_socks = new danted_server(true);
    }
    static void TearDownTestSuite() {
        delete password_socks;
        delete open_socks;
        delete dns;
    }

    static std::string socks_argument(const danted_server& server) {
        return "127.0.0.1:" + std::to_string(server.port());
    }
    static std::string dns_port() { return std::to_string(dns->port()); }

    static dnsmasq_server* dns;
    static danted_server* open_socks;
    static danted_server* password_socks;
    temporary_folder folder;
};

dnsmasq_server* tessaro_through_socks::dns = nullptr;
danted_server* tessaro_through_socks::open_socks = nullptr;
danted_server* tessaro_through_socks::password_socks = nullptr;

TEST_F(tessaro_through_socks, measures_through_dante_with_and_without_a_password) {
    struct socks_case {
        const char* what;
        const danted_server* server;
        std::vector<std::string> credentials;
        std::string target;
    };
    const socks_case cases[] = {
        {"no authentication", open_socks, {}, "127.0.0.1"},
        {"credentials the server does not ask for",
         open_socks,
         {"-socks_username", "nobody"},
         "127.0.0.1"},
        {"username and password",
         password_socks,
         {"-socks_username", danted_server::username, "-socks_password", danted_server::password},
         "127.0.0.1"},
        {"host name resolved by the server", open_socks, {}, "localhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {
            "-n", "2", "-ti", "50", "-p", dns_port(), "-socks", socks_argument(*c.server)};
        arguments.insert(arguments.end(), c.credentials.begin(), c.credentials.end());
        arguments.insert(arguments.end(), {"-show", "result", dnsmasq_server::www_name, c.target});
        const auto outcome = run_tessaro(folder, arguments);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
        EXPECT_THAT(outcome.console, HasSubstr("Receive from " + socks_argument(*c.server) + "[" +
                                               c.target + ":" + dns_port() + "] -> "));
        EXPECT_THAT(outcome.console, HasSubstr("   Data: 192.0.2.10\n"));
        EXPECT_THAT(outcome.console, HasSubstr("   Receive: 2\n"));
        EXPECT_THAT(outcome.console, Not(HasSubstr(danted_server::password)));
    }
}

TEST_F(tessaro_through_socks, wrong_password_ends_the_run_without_showing_it) {
    const auto outcome =
        run_tessaro(folder, {"-n", "1", "-p", dns_port(), "-socks", socks_argument(*password_socks),
                             "-socks_username", danted_server::username, "-socks_password",
                             "not-the-password", dnsmasq_server::www_name, "127.0.0.1"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_THAT(outcome.console, HasSubstr("SOCKS server authentication error, error code is "));
    EXPECT_THAT(outcome.console, Not(HasSubstr("not-the-password")));
    EXPECT_THAT(outcome.console, Not(HasSubstr("Packet statistics")));
}

TEST_F(tessaro_through_socks, hex_dump_goes_to_the_result_file_as_to_the_console) {
    const std::string result_file = folder.path() + "/result.txt";
    const auto outcome = run_tessaro(folder, {"-n", "1", "-p", dns_port(), "-socks",
                                              socks_argument(*open_socks), "-show", "hex", "-of",
                                              result_file, dnsmasq_server::www_name, "127.0.0.1"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.console;
    std::ifstream file(result_file);
    std::stringstream written;
    written << file.rdbuf();
    const std::string hex_line =
        "------------------------------ Response Hex ------------------------------\n";
    const auto dump_of = [&](const std::string& text) {
        const auto start = text.find(hex_line);
        const auto end = text.find(hex_line, start + 1);
        return start == std::string::npos || end == std::string::npos
                   ? std::string()
                   : text.substr(start, end + hex_line.size() - start);
    };
    const std::string dump = dump_of(outcome.console);
    EXPECT_THAT(dump, HasSubstr("0000  "));
    EXPECT_EQ(dump_of(written.str()), dump);
}

} // namespace
