#pragma once

#include <cstdint>

// The closed outcome of every fallible operation of the selector. Codes travel
// unchanged up the call chain; only the window and the CLI turn one into text.
enum class result_code : std::int32_t {
    success = 0,
    // The seed's COM and WMI set-up; here the system D-Bus and NetworkManager
    // on it.
    com_init_failed = 1,
    main_window_create_failed = 2,
    ping_dns_failed = 3,
    wmi_init_failed = 4,
    enum_adapters_failed = 5,
    dns_ip_invalid = 6,
    switch_adapter_dns_failed = 7,
    dns_list_network_error = 8,
    dns_list_data_abnormal = 9,
    dns_data_format_invalid = 10,
    dns_data_request_refused = 11,
    no_valid_dns_data = 12,
    adapter_stats_alloc_failed = 13,
    adapter_stats_failed = 14,
    no_switchable_dns = 15,
    no_switchable_adapter = 16,
    // Beyond the seventeen the window was born with: outcomes that must never
    // be mistaken for an unreachable service or a silent resolver, because
    // those two lead to a write (the public pair, or a ranking without them).
    // A VANTORO_* setting that cannot be used (list address, CA file, the
    // public pair); found before anything is sent or written.
    setting_invalid = 17,
    // The list service's certificate was refused: somebody may be in the way,
    // so nothing is written, not even the public pair.
    dns_list_certificate_refused = 18,
    // This machine ran out of something a measurement needs (sockets,
    // descriptors, threads): the resolvers were not at fault.
    local_resource_failed = 19,
    // A stop (Ctrl-C, SIGTERM, the window closing) ended the operation. No
    // write was begun after the stop; one that began before it ran to its
    // end (the front end can ask whether any was made).
    stopped = 20,
    // A manual switch was asked for a resolver that answers names that do
    // not exist with an address; nothing was written. The user may insist.
    resolver_redirects = 21,
};

inline constexpr int result_code_count = 22;

constexpr int to_int(result_code code) {
    return static_cast<int>(code);
}
