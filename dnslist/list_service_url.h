#pragma once

#include "core/events/list_events.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// libcurl's parsed URL (CURLU), kept opaque here.
struct Curl_URL;

// The address of the list document, checked before anything goes on the wire:
// http:// or https://, a host (name, IPv4, or [IPv6]), an optional port and a
// path. No user name or password, query or fragment: the address comes from
// the environment, and anything the list client would not use the way it reads
// is refused instead of being guessed at.
//
// libcurl parses the address once; the checks look at the parts of that parse,
// and the transfer is handed the same parse, so what was checked is what is
// asked for.
struct list_service_url {
    std::string scheme; // "http" or "https", lower case
    std::string host;   // as written, brackets included for IPv6
    int port = 0;       // 0: the scheme's own
    std::string path;   // starts with '/'

    // The host as a certificate names it: an IPv6 address without brackets.
    std::string name() const;
    // The normalised address, as libcurl will ask for it.
    std::string text() const;
    // 127.0.0.0/8, ::1 or localhost: a request that must never leave the
    // machine through a proxy.
    bool loopback() const;
    // An IPv4 or IPv6 literal: reaching it takes no name lookup.
    bool address_literal() const;
    // The parse itself, for the transfer (CURLOPT_CURLU). libcurl only reads
    // it; it lives as long as this object.
    Curl_URL* handle() const { return parsed.get(); }

    struct parse_deleter {
        void operator()(Curl_URL* url) const;
    };
    std::unique_ptr<Curl_URL, parse_deleter> parsed;
};

struct list_service_url_check {
    std::optional<list_service_url> url;
    // Why the address was refused, in English; empty when `url` is set.
    std::string problem;
    // The same as a reason the front ends word; none when `url` is set.
    list_failure reason = list_failure::none;
};

list_service_url_check parse_list_service_url(std::string_view text);

// The address as it may be shown in a log: a user name and password in it
// (which the check refuses) are replaced by "***".
std::string shown_list_service_url(std::string_view text);
