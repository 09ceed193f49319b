// The exit status table of vantoro-cli's manual page against the result
// codes: every code has its row, each row opens with the message the log's
// last line shows for it, and no row names a status the program never gives.

#include "core/result_code.h"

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

// The rows of an scdoc table ("|  N" or "|  N, M", then ":  meaning" and its
// indented continuation lines): each status with its meaning, joined into
// one line.
std::multimap<int, std::string> status_rows(const std::string& text) {
    std::multimap<int, std::string> rows;
    std::istringstream lines(text);
    std::string line;
    std::vector<int> statuses;
    std::string meaning;
    const auto flush = [&] {
        for (const int status : statuses) {
            rows.emplace(status, meaning);
        }
        statuses.clear();
        meaning.clear();
    };
    const std::regex status_cell(R"(^\|\s+([0-9][0-9, ]*)$)");
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, status_cell)) {
            flush();
            std::istringstream numbers(found[1].str());
            std::string number;
            while (std::getline(numbers, number, ',')) {
                statuses.push_back(std::stoi(number));
            }
        } else if (!statuses.empty() && line.starts_with(":  ")) {
            meaning = line.substr(3);
        } else if (!statuses.empty() && line.starts_with("   ")) {
            meaning += " " + line.substr(3);
        } else {
            flush();
        }
    }
    flush();
    return rows;
}

TEST(man_page, the_exit_status_table_is_the_result_code_table) {
    const auto page = read_source("docs/man/vantoro-cli.1.scd");
    ASSERT_FALSE(page.empty()) << "no docs/man/vantoro-cli.1.scd under VANTORO_SOURCE_DIR";
    const auto exit_status = section(page, "EXIT STATUS");
    ASSERT_FALSE(exit_status.empty()) << "no EXIT STATUS section";

    const auto last = result_code_count - 1;
    EXPECT_NE(exit_status.find("*1* to *" + std::to_string(last) + "*"), std::string::npos)
        << "the range of failures is not 1 to " << last;

    const auto rows = status_rows(exit_status);
    for (int status = 1; status <= last; ++status) {
        SCOPED_TRACE("status " + std::to_string(status));
        const auto [first, end] = rows.equal_range(status);
        ASSERT_EQ(std::distance(first, end), 1) << "one row for each result code";
        const std::string message = result_message(static_cast<result_code>(status));
        EXPECT_TRUE(first->second.starts_with(message + ": "))
            << "the row reads \"" << first->second << "\", the log says \"" << message << "\"";
    }
    for (const auto& [status, meaning] : rows) {
        EXPECT_TRUE(status >= 1 && status <= last)
            << "a row for " << status << ", which is no result code: " << meaning;
    }
}

} // namespace
