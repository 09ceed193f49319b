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

// What is wrong with a name that is not a usable TLS name: the first rule it
// breaks, checked in this order (length of the whole, then each label from the
// left, then the last label). Keep `last_kind` on the final value: the words'
// table test walks every fault up to it.
enum class tls_name_fault {
    none,
    empty,              // the name is empty
    too_long,           // longer than 253 bytes
    empty_label,        // two dots together, or a dot at either end
    label_too_long,     // a label longer than 63 bytes
    wildcard,           // a label holds '*'
    underscore,         // a label holds '_'
    bad_character,      // a byte other than a letter, a digit, '-' or '.'
    hyphen_at_edge,     // a label starts or ends with '-'
    numeric_last_label, // the last label is all digits (an IPv4 literal, say)
    last_kind = numeric_last_label,
};

// Why `name` is not a usable TLS name, or tls_name_fault::none when it is one.
tls_name_fault tls_name_fault_of(std::string_view name);

// The fault in plain English, for a raw detail kept beside a sentence (as the
// C library's strerror is); the front ends word the fault themselves.
const char* tls_name_fault_detail(tls_name_fault fault);
