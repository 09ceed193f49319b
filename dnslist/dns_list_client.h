#pragma once

#include "core/progress_log.h"
#include "core/result_code.h"
#include "dnslist/dns_list.h"

// The list service operation. Holds no state: every call builds its own
// connection to the host of settings::list_service_host().
class dns_list_client {
public:
    // Downloads and reads the list document into `out` (which it only adds
    // to). Blocks for the whole exchange. Returns success, or 8 to 12.
    result_code request_dns_list(dns_list& out, progress_log& log) const;
};
