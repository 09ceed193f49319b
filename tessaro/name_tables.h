#pragma once

#include <cstdint>
#include <string_view>

// The names the probe options accept instead of numbers. A name matches only
// when the whole text equals its upper-case or its lower-case spelling; the
// first matching entry wins and 0 means "not a name".

// Query type for -qt, in network byte order, or 0.
std::uint16_t lookup_query_type(std::string_view text);
// Query class for -qc, in network byte order, or 0.
std::uint16_t lookup_query_class(std::string_view text);
// Service port for -p and the -socks port, in network byte order, or 0. The
// names are the C library's (/etc/services), asked in lower case, except a
// few the console has always answered otherwise; without that file only
// those few are known.
std::uint16_t lookup_service_port(std::string_view text);
// IP protocol number for -raw, as a plain number (not byte-swapped), or 0.
// The names are the C library's (/etc/protocols) in the same way. HOPOPTS is
// listed with 0 and is therefore indistinguishable from no match.
std::uint16_t lookup_ip_protocol(std::string_view text);

// Display names used when an answer is printed. Both take the value in host
// byte order and return nullptr for a value that has no display name.
//
// The record type's name as shown inside "(... Record)": "A", "NSAP PTR",
// "OPT/EDNS", "Reserved", "Reserved Private use" and so on.
const char* record_type_display_name(std::uint16_t type);
// The class's name as shown after "(Class ": "IN", "CSNET", "CHAOS", "HESIOD",
// "NONE" or "ALL". The caller removes the 0x8000 cache-flush bit first.
const char* record_class_display_name(std::uint16_t record_class);
