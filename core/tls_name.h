#pragma once

#include <string>
#include <string_view>

// The one rule for the name a DNS-over-TLS server's certificate must carry,
// shared by the list reader (which keeps only a usable name), the DoT check
// (which never verifies another) and the adapter writer (which never hands
// another to the system resolver), so that a name one of them takes is never
// refused by the next.
//
// A usable name is a host name as certificates name servers (RFC 5280's
// preferred name syntax, RFC 6125's reference identifiers): labels of ASCII
// letters, digits and inner hyphens, 1 to 63 bytes each, at most 253 bytes in
// all, no empty label (so no trailing dot), and a last label that is not all
// digits, which no top-level domain is and which keeps IPv4 literals out.
// Refused on purpose:
// - a wildcard ("*.example"): it is a pattern a certificate may carry, never
//   the name of the server asked for;
// - an IP literal: OpenSSL would match it against the certificate's IP
//   entries, not its names, and the system resolver takes a name here;
// - underscores: no host name has one, public CAs may not issue them, and
//   the system resolver's configuration is no place to find out whether it
//   takes them;
// - control bytes, NUL and anything outside ASCII: a C string would cut the
//   name at a NUL, and a terminal would act on an escape.

// Why `name` is not a usable TLS name (in the window's language), or empty
// when it is one.
std::string tls_name_problem(std::string_view name);
