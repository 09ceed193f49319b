// The exit statuses of vantoro-cli's manual page against the result codes:
// every code has its entry, each entry names the message the log's last
// line shows for it, and no entry names a status the program never gives.

#include "core/result_code.h"
#include "words/result_text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string read_source(const std::string& relative) {
    const char* source = std::getenv("VANTORO_SOURCE_DIR");
    if (source == nullptr) {
        return {};
    }
    std::ifstream in(std::filesystem::path(source) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The section under the heading `# NAME`, up to the next heading.
std::string section(const std::string& page, const std::string& name) {
    const auto start = page.find("\n# " + name + "\n");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = page.find("\n# ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The entries "*N* MESSAGE" of the section, each status with its message
// (the range "*1* to *N*" and the statuses without a message are no entry).
std::multimap<int, std::string> status_entries(const std::string& text) {
    std::multimap<int, std::string> entries;
    std::istringstream lines(text);
    std::string line;
    const std::regex entry(R"(^\*([0-9]+)\* (?!to \*)(.+)$)");
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, entry)) {
            entries.emplace(std::stoi(found[1].str()), found[2].str());
        }
    }
    return entries;
}

TEST(man_page, the_exit_statuses_are_the_result_codes) {
    const auto page = read_source("docs/man/vantoro-cli.1.scd");
    ASSERT_FALSE(page.empty()) << "no docs/man/vantoro-cli.1.scd under VANTORO_SOURCE_DIR";
    const auto exit_status = section(page, "EXIT STATUS");
    ASSERT_FALSE(exit_status.empty()) << "no EXIT STATUS section";

    const auto last = result_code_count - 1;
    EXPECT_NE(exit_status.find("*1* to *" + std::to_string(last) + "*"), std::string::npos)
        << "the range of failures is not 1 to " << last;

    const auto entries = status_entries(exit_status);
    for (int status = 1; status <= last; ++status) {
        SCOPED_TRACE("status " + std::to_string(status));
        const auto [first, end] = entries.equal_range(status);
        ASSERT_EQ(std::distance(first, end), 1) << "one entry for each result code";
        EXPECT_EQ(first->second, words::seed_result_text(static_cast<result_code>(status)))
            << "the page's message is not the one the log shows";
    }
    for (const auto& [status, message] : entries) {
        EXPECT_TRUE(status >= 1 && status <= last)
            << "an entry for " << status << ", which is no result code: " << message;
    }
}

} // namespace
