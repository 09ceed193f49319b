/*
 * Checks the default-route test against tables written to temporary files instead of the machine's
 * real one, so the result does not depend on the network of the host. The cases combine sample
 * lines in the kernel's format, and a path that does not exist is tried last.
 */
#include "app/ipv6_route.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// mkstemp writes the chosen name into the array, so it must be a writable local. The unnamed
// stream is destroyed at the end of its statement, which flushes the text before the path is
// returned. The caller removes the file.
std::string table_file(const std::string& text) {
    char path[] = "/tmp/vantoro-ipv6-route-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    std::ofstream(path) << text;
    return path;
}

// Both routes are up and neither is a reject route (80200001 has bit 0x0001 set and 0x0200 clear),
// so only the destination and prefix length rule them out.
constexpr const char* local_only =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n"
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000003 00000000 80200001       lo\n";
// What the kernel shows for "no route": a default reject route on lo.
constexpr const char* unreachable_default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
// Flags 00000003 have the up bit and no reject bit. The case puts this line after the local
// routes, so the scan must go on past lines that do not match.
constexpr const char* via_router =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000003 00000000 00000003     eth0\n";

TEST(ipv6_route, only_a_default_route_that_is_up_and_no_reject_counts) {
    const struct {
        const char* name;
        std::string table;
        bool expected;
    } cases[] = {
        {"link-local and loopback only", local_only, false},
        {"the kernel's unreachable default", std::string(local_only) + unreachable_default, false},
        {"a default route through a router", std::string(local_only) + via_router, true},
        {"an empty table", "", false},
        {"garbage", "not a route table\n", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto path = table_file(row.table);
        EXPECT_EQ(has_ipv6_default_route(path), row.expected);
        ::unlink(path.c_str());
    }
    EXPECT_FALSE(has_ipv6_default_route("/nonexistent/ipv6_route"));
}

} // namespace
