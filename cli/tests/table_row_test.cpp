/*
 * Feeds table_row control characters, an embedded NUL and empty fields, then compares the exact
 * line and counts its separators.
 */
#include "cli/table_row.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Whatever a list string holds, a row stays one line of exactly its fields.
TEST(table_row, one_line_of_escaped_fields_per_row) {
    // The s suffix keeps the text after the NUL. "\x9b" and "31m" are separate literals because a
    // hex escape would otherwise swallow the digits 3 and 1.
    const struct {
        std::vector<std::string> fields;
        std::string line;
    } cases[] = {
        {{"223.5.5.5", "99.9%", "12ms"}, "223.5.5.5\t99.9%\t12ms\n"},
        {{"10.0.0.1\0evil"s, "1%", "超时"}, "10.0.0.1\\x00evil\t1%\t超时\n"},
        {{"10.0.0.2\n10.6.6.6", "a\tb", "3ms"}, "10.0.0.2\\n10.6.6.6\ta\\tb\t3ms\n"},
        {{"\x1b]2;pwned\x07",
          "\xc2\x9b"
          "31m",
          "\xe2\x80\xae"
          "sm7"},
         "\\x1b]2;pwned\\x07\t\\u009b31m\t\\u202esm7\n"},
        {{"196615", "Intel (eth0)", "", ""}, "196615\tIntel (eth0)\t\t\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.fields));
        const auto line = table_row(row.fields);
        EXPECT_EQ(line, row.line);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        // One tab fewer than fields, so a row here needs at least one field.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t') + 1,
                  static_cast<std::ptrdiff_t>(row.fields.size()));
    }
}

} // namespace
