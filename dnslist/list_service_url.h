#pragma once

#include <optional>
#include <string>
#include <string_view>

// The address of the list document, checked before anything goes on the wire:
// http:// or https://, a host (name, IPv4, or [IPv6]), an optional port and a
// path. No user name or password, query or fragment: the address comes from
// the environment, and anything the list client would not use the way it reads
// is refused instead of being guessed at.
struct list_service_url {
    std::string scheme; // "http" or "https", lower case
    std::string host;   // as written, brackets included for IPv6
    int port = 0;       // 0: the scheme's own
    std::string path;   // starts with '/'

    // The host as a certificate names it: an IPv6 address without brackets.
    std::string name() const;
    // The normalised address handed to the HTTP layer.
    std::string text() const;
};

struct list_service_url_check {
    std::optional<list_service_url> url;
    // Why the address was refused, in English; empty when `url` is set.
    std::string problem;
};

list_service_url_check parse_list_service_url(std::string_view text);

// The address as it may be shown in a log: a user name and password in it
// (which the check refuses) are replaced by "***".
std::string shown_list_service_url(std::string_view text);
