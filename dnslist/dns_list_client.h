#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "dnslist/dns_list.h"

#include <chrono>
#include <cstddef>

// The list service operation. Keeps nothing between calls: every call builds
// its own connection to settings::list_service_url(), read anew, and refuses a
// malformed address before anything goes on the wire.
class dns_list_client {
public:
    // The whole exchange may take this long before it counts as failed.
    static constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(30);

    // Tests shorten the time-out so that a silent service costs them little.
    explicit dns_list_client(std::chrono::milliseconds total_timeout = default_timeout)
        : timeout(total_timeout) {}

    // Downloads and reads the list document into `out` (which it only adds
    // to). Blocks for the whole exchange. Returns success, or 8 to 12. `out` is
    // changed only on success.
    result_code request_dns_list(dns_list& out, progress_log& log) const;

private:
    std::chrono::milliseconds timeout;
};
