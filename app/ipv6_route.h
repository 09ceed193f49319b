#pragma once

#include <string>

// Whether this machine has a usable IPv6 default route, as the kernel's
// routing table shows it: only then can IPv6 resolvers on the internet be
// reached, and only then are they measured. `table` is the kernel's table
// in its /proc text form; the reject route a kernel keeps on lo does not
// count.
bool has_ipv6_default_route(const std::string& table = "/proc/net/ipv6_route");
