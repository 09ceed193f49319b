// vantoro-cli's own words under the user's locale: English for an English
// locale (generated on the machine or not), the seed's Chinese for Chinese,
// C and no locale. The program runs as a user would start it; the locales
// come from the build's own folder (LOCPATH), never the machine's.
#include "testing/child_process.h"
#include "testing/cjk_text.h"
#include "testing/list_service_process.h"
#include "testing/nm_standin_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct locale_case {
    // The locale variables, as env(1) takes them; the others are unset.
    std::vector<std::string> variables;
    bool english;
};

std::string describe(const locale_case& c) {
    std::string text;
    for (const auto& variable : c.variables) {
        text += variable + " ";
    }
    return text.empty() ? "no locale" : text;
}

// en_US and zh_CN are generated in the build's test locales; fr_FR and
// en_GB are not, which must not matter.
const locale_case locales[] = {
    {{"LANG=en_US.UTF-8"}, true},
    {{"LANG=fr_FR.UTF-8"}, true},
    {{"LC_ALL=en_GB.UTF-8", "LANG=zh_CN.UTF-8"}, true},
    {{"LANG=zh_CN.UTF-8"}, false},
    {{"LANG=C"}, false},
    {{}, false},
};

struct run_result {
    std::string output;
    std::string errors;
    int status = -1;
};

run_result run_cli(const locale_case& locale, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& settings = {}) {
    const char* build = std::getenv("VANTORO_BINARY_DIR");
    std::vector<std::string> argv{
        "/usr/bin/env", "-u",
        "LC_ALL",       "-u",
        "LC_MESSAGES",  "-u",
        "LANG",         "-u",
        "LANGUAGE",     std::string("LOCPATH=") + (build ? build : ".") + "/test-locales"};
    argv.insert(argv.end(), locale.variables.begin(), locale.variables.end());
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back(built_program("cli/vantoro-cli"));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_process child(argv);
    run_result result;
    while (const auto line = child.read_output_line(30s)) {
        result.output += *line + "\n";
    }
    const auto status = child.wait(30s);
    result.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    result.errors = child.error_output();
    return result;
}

// The field at `index` of each tab-separated row.
std::vector<std::string> column(const std::string& rows, std::size_t index) {
    std::vector<std::string> values;
    std::istringstream lines(rows);
    for (std::string row; std::getline(lines, row);) {
        std::istringstream fields(row);
        std::string field;
        for (std::size_t i = 0; i <= index && std::getline(fields, field, '\t'); ++i) {
        }
        values.push_back(field);
    }
    return values;
}

// The usage text was English before there were languages, and stays the same
// text in every locale.
TEST(cli_words, help_is_the_same_english_text_in_every_locale) {
    const auto reference = run_cli(locales[0], {"--help"});
    ASSERT_EQ(reference.status, 0) << reference.errors;
    EXPECT_NE(reference.output.find("usage: vantoro-cli [--verbose] COMMAND"), std::string::npos);
    EXPECT_FALSE(has_cjk(reference.output));
    for (const auto& locale : locales) {
        SCOPED_TRACE(describe(locale));
        const auto run = run_cli(locale, {"--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, reference.output);
        EXPECT_EQ(run.errors, "");
    }
}

// A resolver that never answers: its CACHED value and the closing line in the
// user's language. Nothing listens on 127.66.0.1:53, and the adapter layer
// finds no bus at all (its servers in use are left out, as the log says).
TEST(cli_words, a_silent_resolver_reads_timeout_or_the_seed_text) {
    const std::string list = ::testing::TempDir() + "cli_words_list.json";
    std::ofstream(list) << R"({"status":"success","data":[{"view_name":"Lab","info":[)"
                        << R"({"vip":"127.66.0.1","uptime":"99%"}]}]})";
    list_service_process service({list});
    for (const auto* locale : {&locales[0], &locales[3], &locales[5]}) {
        SCOPED_TRACE(describe(*locale));
        const auto run = run_cli(*locale, {"dns"},
                                 {"VANTORO_LIST_HOST=" + service.host(),
                                  "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bus"});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(column(run.output, 0), std::vector<std::string>{"127.66.0.1"});
        EXPECT_EQ(column(run.output, 2),
                  std::vector<std::string>{locale->english ? "timeout" : "超时"});
        const char* closing = locale->english ? "DNS list refreshed in [" : "刷新DNS列表耗时[";
        EXPECT_NE(run.errors.find(closing), std::string::npos) << run.errors;
    }
}

// Without NetworkManager the failure line names it, in either language.
TEST(cli_words, the_failure_without_networkmanager_names_it) {
    for (const auto& locale : locales) {
        SCOPED_TRACE(describe(locale));
        const auto run = run_cli(locale, {"adapters"},
                                 {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bus"});
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.output, "");
        const char* line = locale.english
                               ? "Refreshing the adapters failed-->[NetworkManager cannot be "
                                 "reached over D-Bus]\n"
                               : "刷新网卡失败-->[无法连接NetworkManager]\n";
        EXPECT_TRUE(run.errors.ends_with(line)) << run.errors;
    }
}

// The adapter layer's line before it says why in the user's words; what the
// bus library said shows only under --verbose, on a line of its own.
TEST(cli_words, the_listing_names_the_missing_manager_and_keeps_the_bus_words_for_verbose) {
    for (const auto& locale : locales) {
        SCOPED_TRACE(describe(locale));
        for (const bool verbose : {false, true}) {
            SCOPED_TRACE(verbose ? "--verbose" : "quiet");
            const auto arguments = verbose ? std::vector<std::string>{"--verbose", "adapters"}
                                           : std::vector<std::string>{"adapters"};
            const auto run = run_cli(
                locale, arguments, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vantoro-bus"});
            const std::string line = locale.english
                                         ? "Listing the network adapters failed-->[NetworkManager "
                                           "cannot be reached on the system bus (D-Bus)]\n"
                                         : "枚举网卡失败-->[系统总线上连接不到NetworkManager]\n";
            const std::string detail = std::string(locale.english ? "    Detail: " : "    详情: ") +
                                       "GetDevices: cannot open the system bus: No such file or "
                                       "directory\n";
            EXPECT_TRUE(run.errors.starts_with(line + (verbose ? detail : ""))) << run.errors;
            if (!verbose) {
                EXPECT_EQ(run.errors.find("cannot open the system bus"), std::string::npos)
                    << run.errors;
            }
            if (locale.english) {
                EXPECT_FALSE(has_cjk(run.errors)) << run.errors;
            }
        }
    }
}

// An adapter whose servers come automatically, from the NetworkManager
// stand-in on a private bus in namespaces of the test's own.
class cli_words_adapters : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        why_skipped = enter_private_network();
        if (why_skipped.empty()) {
            why_skipped = standin.start();
        }
    }
    static void TearDownTestSuite() { standin.stop(); }
    void SetUp() override {
        if (!why_skipped.empty()) {
            GTEST_SKIP() << why_skipped;
        }
    }
    static inline std::string why_skipped;
    static inline nm_standin standin;
};

TEST_F(cli_words_adapters, automatic_servers_read_automatic_or_the_seed_text) {
    for (const auto& locale : locales) {
        SCOPED_TRACE(describe(locale));
        const auto run = run_cli(locale, {"adapters"});
        ASSERT_EQ(run.status, 0) << run.errors;
        const auto descriptions = column(run.output, 1);
        const auto first_servers = column(run.output, 2);
        const auto second_servers = column(run.output, 3);
        bool found = false;
        for (std::size_t row = 0; row < descriptions.size(); ++row) {
            if (descriptions[row].ends_with("(vt-dhcp)")) {
                found = true;
                const char* automatic = locale.english ? "automatic" : "自动获取";
                EXPECT_EQ(first_servers[row], automatic);
                EXPECT_EQ(second_servers[row], automatic);
            } else if (locale.english) {
                EXPECT_FALSE(has_cjk(first_servers[row] + second_servers[row]));
            }
        }
        EXPECT_TRUE(found) << run.output;
        const char* closing = locale.english ? "Adapters refreshed in [" : "刷新网卡耗时[";
        EXPECT_NE(run.errors.find(closing), std::string::npos) << run.errors;
    }
}

} // namespace
