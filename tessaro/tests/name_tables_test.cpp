#include "tessaro/name_tables.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

struct lookup_case {
    const char* text;
    std::uint16_t (*lookup)(std::string_view);
    std::uint16_t expected; // host order; 0 for no match
    bool byte_swapped;
};

TEST(name_tables, names_match_upper_or_lower_case_only) {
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
    EXPECT_EQ(record_type_display_name(38), nullptr);
    EXPECT_EQ(record_type_display_name(100), nullptr);
    EXPECT_STREQ(record_class_display_name(1), "IN");
    EXPECT_STREQ(record_class_display_name(255), "ALL");
    EXPECT_EQ(record_class_display_name(0), nullptr);
}

} // namespace
