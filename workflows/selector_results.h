#pragma once

#include "dnslist/dns_list.h"
#include "workflows/switchable_adapter.h"

#include <string>
#include <vector>

// What the resolver refresh hands back: the duration of the whole refresh
// ("812ms") and one row per probed resolver, fastest first.
struct freshen_dns_info_result_data {
    std::string elapsed;
    std::vector<dns_info> rows;
};

// One line of the adapter list. The DNS texts read "自动获取" for an adapter
// whose servers come automatically.
struct adapter_row {
    adapter_key key = 0;
    std::string description;
    std::string dns_1_text;
    std::string dns_2_text;
    bool operator==(const adapter_row&) const = default;
};

// What the adapter refresh hands back: its duration and one row per
// switchable adapter, busiest first.
struct freshen_adapter_info_result_data {
    std::string elapsed;
    std::vector<adapter_row> rows;
};
