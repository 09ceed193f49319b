#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

// Addresses as the probe's command line gives them: literal text and host
// names, turned into socket addresses.

// Turns address text into its 4 (AF_INET) or 16 (AF_INET6) bytes at `address`,
// after the forgiving rewrites a DNS ping accepts ("010.1" is 10.0.0.1, "1" is
// ::1). Returns 0, or 1 with `error_code` set.
int normalise_address_text(std::string_view text, sa_family_t family, void* address,
                           int& error_code);

// Resolves `host` through the system (any family when `family` is AF_UNSPEC)
// and copies the first acceptable address into `found`, port 0. Addresses of
// this host itself (127.0.0.1, ::1), the unspecified address and the IPv4
// broadcast address are not acceptable. Returns 0 with `found` empty when
// nothing acceptable came back, or the resolver's error code.
int resolve_host(const std::string& host, sa_family_t family,
                 std::optional<sockaddr_storage>& found);

// The system's text form of the address, IPv6 letters in upper case.
std::string address_text(const sockaddr_storage& address);

// Where the address bytes of an IPv4 or IPv6 socket address sit.
void* address_bytes(sockaddr_storage& address);
