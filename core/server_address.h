#pragma once

#include <string>
#include <string_view>

// A DNS server's address as text the program keeps and compares. An IPv6
// address has many spellings ("0::1", "0:0:0:0:0:0:0:1", "::1"): taken as
// text, two of them would be two servers, and one resolver could become both
// the primary and the backup.

// The one spelling of `text`: an IPv6 literal in the form RFC 5952 gives it
// (lower case, zeros compressed), anything else (IPv4, a name, a malformed or
// scoped literal) unchanged, for the checks that refuse it to see it as it
// came.
std::string canonical_address(std::string_view text);

// True when both texts name the same address: two literals of one family are
// compared as addresses, anything else as text.
bool same_address(std::string_view a, std::string_view b);
