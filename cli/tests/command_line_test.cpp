#include "cli/command_line.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kind = cli_command::kind;

// Keys run from 0 to 4294967295 (0xFFFFFFFF), both accepted here; the next number up is refused in
// the test below. The address "a" passes too, so the parser does not insist on an IP address.
// Options may stand before or after KEY and ADDRESS.
TEST(command_line, understood_commands) {
    const struct {
        std::vector<std::string> arguments;
        kind what;
        adapter_key key;
        const char* address;
        // Defaults to false, so only the rows that pass --force have to state it.
        bool force = false;
    } cases[] = {
        {{"auto"}, kind::auto_optimise, 0, ""},
        {{"dns"}, kind::list_dns, 0, ""},
        {{"adapters"}, kind::list_adapters, 0, ""},
        {{"--help"}, kind::help, 0, ""},
        {{"switch", "196615", "10.0.0.3"}, kind::switch_dns, 196615, "10.0.0.3"},
        {{"switch", "4294967295", "a"}, kind::switch_dns, 0xFFFFFFFFu, "a"},
        {{"switch", "0", "10.0.0.3"}, kind::switch_dns, 0, "10.0.0.3"},
        {{"switch", "7", "10.0.0.3", "--force"}, kind::switch_dns, 7, "10.0.0.3", true},
        {{"switch", "--force", "7", "10.0.0.3"}, kind::switch_dns, 7, "10.0.0.3", true},
        {{"switch", "7", "10.0.0.3", "--tls"}, kind::switch_dns, 7, "10.0.0.3"},
        {{"switch", "--tls", "7", "10.0.0.3", "--force"}, kind::switch_dns, 7, "10.0.0.3", true},
        {{"restore", "70000"}, kind::restore_dns, 70000, ""},
    };
    for (const auto& row : cases) {
        // front() needs at least one argument, so an empty list cannot be a row of this table.
        SCOPED_TRACE(row.arguments.front() +
                     (row.arguments.size() > 1 ? " " + row.arguments[1] : ""));
        std::string error;
        const auto command = parse_command_line(row.arguments, error);
        // An assertion rather than an expectation, because command is dereferenced below; a
        // failure here ends the test and skips the remaining rows.
        ASSERT_TRUE(command.has_value()) << error;
        EXPECT_EQ(command->what, row.what);
        EXPECT_EQ(command->key, row.key);
        EXPECT_EQ(command->address, row.address);
        EXPECT_EQ(command->force, row.force);
        // Worked out from the arguments instead of a column: --tls anywhere in the row must set
        // the flag, and without it the flag must stay false.
        const bool tls =
            std::find(row.arguments.begin(), row.arguments.end(), "--tls") != row.arguments.end();
        EXPECT_EQ(command->tls, tls);
    }
}

// KEY must be decimal digits alone, so a sign, a hex prefix, a trailing blank and an empty string
// are refused. Options do not count as positional arguments: "switch 7 --tls" still lacks its
// ADDRESS.
TEST(command_line, refusals_name_their_reason) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{}, "no command given"},
        {{"optimise"}, "unknown command 'optimise'"},
        {{"auto", "now"}, "'auto' takes no argument 'now'"},
        {{"switch", "7"}, "'switch' takes KEY and ADDRESS"},
        {{"switch", "7", "10.0.0.1", "x"}, "'switch' takes KEY and ADDRESS"},
        {{"switch", "4294967296", "10.0.0.1"}, "KEY must be"},
        {{"switch", "-1", "10.0.0.1"}, "KEY must be"},
        {{"switch", "0x10", "10.0.0.1"}, "KEY must be"},
        {{"switch", "12 ", "10.0.0.1"}, "KEY must be"},
        {{"switch", "", "10.0.0.1"}, "KEY must be"},
        {{"switch", "7", ""}, "ADDRESS is empty"},
        {{"switch", "7", "10.0.0.1", "--tls", "--tls"}, "'switch' takes --tls once"},
        {{"switch", "7", "--tls"}, "'switch' takes KEY and ADDRESS"},
        {{"restore", "7", "--tls"}, "'restore' takes KEY"},
        {{"restore"}, "'restore' takes KEY"},
        {{"restore", "7", "10.0.0.1"}, "'restore' takes KEY"},
        {{"restore", "4294967296"}, "KEY must be"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        std::string error;
        EXPECT_FALSE(parse_command_line(row.arguments, error).has_value());
        // The reason may stand anywhere in the message, so text around it can change without
        // breaking a row, but rewording the fragment itself means updating the table.
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST(command_line, parallel_probing_and_the_format_of_auto_and_dns) {
    using format = cli_command::format;
    const struct {
        std::vector<std::string> arguments;
        kind what;
        unsigned parallel;
        format output = format::table;
    } cases[] = {
        {{"auto"}, kind::auto_optimise, settings::default_probe_parallel},
        {{"dns"}, kind::list_dns, settings::default_probe_parallel},
        {{"auto", "--parallel", "1"}, kind::auto_optimise, 1},
        {{"auto", "--parallel", "22"}, kind::auto_optimise, 22},
        {{"dns", "--parallel", "64"}, kind::list_dns, 64},
        {{"dns", "--parallel=8"}, kind::list_dns, 8},
        // The last one given counts, as with most tools.
        {{"dns", "--parallel", "2", "--parallel", "3"}, kind::list_dns, 3},
        {{"dns", "--format", "json"},
         kind::list_dns,
         settings::default_probe_parallel,
         format::json},
        {{"auto", "--format=csv", "--parallel", "4"}, kind::auto_optimise, 4, format::csv},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        std::string error;
        const auto command = parse_command_line(row.arguments, error);
        ASSERT_TRUE(command.has_value()) << error;
        EXPECT_EQ(command->what, row.what);
        EXPECT_EQ(command->parallel, row.parallel);
        EXPECT_EQ(command->output, row.output);
    }
}

// The bounds are tested from just outside: 0 and 65 are refused. 99999999999 does not fit 32 bits
// and must be refused, not wrapped into some smaller count. A missing value and an empty one get
// different messages: a trailing --parallel "needs a count", while "--parallel=" is quoted back as
// ''.
TEST(command_line, bad_parallel_counts_are_refused) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"auto", "--parallel"}, "--parallel needs a count from 1 to 64"},
        {{"dns", "--parallel", "0"}, "--parallel must be a whole number from 1 to 64: '0'"},
        {{"dns", "--parallel", "65"}, "--parallel must be a whole number from 1 to 64: '65'"},
        {{"dns", "--parallel", "-4"}, "--parallel must be a whole number from 1 to 64: '-4'"},
        {{"dns", "--parallel", "4x"}, "--parallel must be a whole number from 1 to 64: '4x'"},
        {{"dns", "--parallel", ""}, "--parallel must be a whole number from 1 to 64: ''"},
        {{"dns", "--parallel="}, "--parallel must be a whole number from 1 to 64: ''"},
        {{"auto", "--parallel", "99999999999"}, "from 1 to 64: '99999999999'"},
        {{"auto", "--parallel", "2", "now"}, "'auto' takes no argument 'now'"},
        {{"dns", "-p", "2"}, "'dns' takes no argument '-p'"},
        {{"dns", "--format", "xml"}, "--format must be json or csv: 'xml'"},
        {{"auto", "--format"}, "--format must be json or csv"},
        {{"adapters", "--parallel", "2"}, "'adapters' takes no arguments"},
        {{"switch", "--parallel", "2"}, "'switch' takes no option '--parallel'"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        std::string error;
        EXPECT_FALSE(parse_command_line(row.arguments, error).has_value());
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

} // namespace
