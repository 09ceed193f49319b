/*
 * Pins down the name tables in both directions: text to number for query types, classes, ports and
 * IP protocols, and number to display text for records. The first tests compare fixed examples, a
 * later one walks the reference tables against the system's databases, and the last repeats a few
 * lookups in a child process where those databases are empty. Tests that need the system files or
 * root skip themselves when these are not to be had.
 */
#include "name_tables_reference.h"
#include "tessaro/name_tables.h"
#include "testing/network_namespace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct lookup_case {
    const char* text;
    std::uint16_t (*lookup)(std::string_view);
    std::uint16_t expected; // host order; 0 for no match
    // Types, classes and ports come back in network byte order, IP protocols in host order.
    bool byte_swapped;
};

TEST(name_tables, names_match_upper_or_lower_case_only) {
    // The two directions and the two spellings are not symmetric: "LEAF" and "leaf-2" both give
    // 26, while "LEAF-2" and "leaf" give nothing. "HOPOPTS" expects 0, which cannot be told from
    // no match.
    const lookup_case cases[] = {
        {"A", lookup_query_type, 1, true},           {"aaaa", lookup_query_type, 28, true},
        {"AAAA", lookup_query_type, 28, true},       {"Aaaa", lookup_query_type, 0, true},
        {"NINFO", lookup_query_type, 0, true},       {"UINFO", lookup_query_type, 100, true},
        {"A6", lookup_query_type, 38, true},         {"RESERVED", lookup_query_type, 65535, true},
        {"DLV", lookup_query_type, 32769, true},     {"Cname", lookup_query_type, 0, true},
        {"internet", lookup_query_class, 1, true},   {"IN", lookup_query_class, 1, true},
        {"any", lookup_query_class, 255, true},      {"NONE", lookup_query_class, 254, true},
        {"In", lookup_query_class, 0, true},         {"HTTPS", lookup_service_port, 443, true},
        {"nntp", lookup_service_port, 563, true},    {"DNS", lookup_service_port, 53, true},
        {"TELNETS", lookup_service_port, 992, true}, {"UDP", lookup_ip_protocol, 17, false},
        {"leaf-2", lookup_ip_protocol, 26, false},   {"LEAF", lookup_ip_protocol, 26, false},
        {"LEAF-2", lookup_ip_protocol, 0, false},    {"leaf", lookup_ip_protocol, 0, false},
        {"idrpcmtp", lookup_ip_protocol, 38, false}, {"idprcmtp", lookup_ip_protocol, 0, false},
        {"TP++", lookup_ip_protocol, 39, false},     {"RAW", lookup_ip_protocol, 255, false},
        {"HOPOPTS", lookup_ip_protocol, 0, false},   {"", lookup_query_type, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Swapping 0 gives 0, so the no-match value is the same in either order.
        const std::uint16_t expected = c.byte_swapped ? htons(c.expected) : c.expected;
        EXPECT_EQ(c.lookup(c.text), expected);
    }
}

TEST(name_tables, display_names_of_types_and_classes) {
    EXPECT_STREQ(record_type_display_name(1), "A");
    EXPECT_STREQ(record_type_display_name(23), "NSAP PTR");
    EXPECT_STREQ(record_type_display_name(41), "OPT/EDNS");
    EXPECT_STREQ(record_type_display_name(56), "NINFO");
    EXPECT_STREQ(record_type_display_name(65280), "Reserved Private use");
    EXPECT_STREQ(record_type_display_name(65535), "Reserved");
    // Numbers 38 and 100 are reachable by name as A6 and UINFO but have no display text; NINFO is
    // the reverse, shown for 56 yet refused as a query type.
    EXPECT_EQ(record_type_display_name(38), nullptr);
    EXPECT_EQ(record_type_display_name(100), nullptr);
    EXPECT_STREQ(record_class_display_name(1), "IN");
    EXPECT_STREQ(record_class_display_name(255), "ALL");
    EXPECT_EQ(record_class_display_name(0), nullptr);
}

// Every name of the old tables, in both spellings, answers as it did, whether
// the answer comes from the C library or from the names kept apart.
TEST(name_tables, service_and_protocol_names_answer_as_the_old_tables_did) {
    if (::access("/etc/services", R_OK) != 0 || ::access("/etc/protocols", R_OK) != 0) {
        GTEST_SKIP() << "no /etc/services or /etc/protocols (package netbase)";
    }
    for (const auto& entry : reference_service_ports) {
        for (const char* spelling : {entry.upper, entry.lower}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(ntohs(lookup_service_port(spelling)), entry.number);
        }
    }
    for (const auto& entry : reference_ip_protocols) {
        for (const char* spelling : {entry.upper, entry.lower}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(lookup_ip_protocol(spelling), entry.number);
        }
    }
    // Mixed case stays no name, whatever the C library would say.
    EXPECT_EQ(lookup_service_port("Https"), 0);
    EXPECT_EQ(lookup_ip_protocol("Tcp"), 0);
}

// Without netbase's files the names kept apart still answer and the others
// are no names (the options then refuse them with their usual message): run
// in a child with empty files bound over both.
TEST(name_tables, without_the_system_databases_only_the_names_kept_apart_answer) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a private mount namespace needs root";
    }
    // The mounts are changed in a child, so the test process keeps its own view of /etc.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child copied from the test process.
        const auto fail = [](int code) { ::_exit(code); };
        // A new mount namespace can still share mount events with the old one. Making the whole
        // tree private first keeps the bind mounts below from spreading back to the host.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail(77);
        }
        for (const char* file : {"/etc/services", "/etc/protocols"}) {
            // Reading /dev/null ends at once, so each database looks like an empty file.
            if (::mount("/dev/null", file, nullptr, MS_BIND, nullptr) != 0) {
                fail(77);
            }
        }
        // Kept apart: dns, nntp; the C library's: https, tcp.
        if (ntohs(lookup_service_port("DNS")) != 53 || ntohs(lookup_service_port("nntp")) != 563 ||
            lookup_ip_protocol("eigrp") != 89) {
            fail(1);
        }
        if (lookup_service_port("https") != 0 || lookup_ip_protocol("TCP") != 0) {
            fail(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    // 77 means the set-up failed before any lookup, which is a skip and not a failure.
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot bind empty files over /etc/services and /etc/protocols";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a kept name failed; 2: a name of the C library answered";
}

} // namespace
